// The text output and the choice of the output kind, with the temporary file renamed at the end.
#include "output/query_output.h"

#include "core/processing_error.h"
#include "db/engine/error.h"
#include "db/engine/file_lock.h"
#include "db/engine/query.h"
#include "output/fixed_number.h"
#include "output/gdb_output.h"
#include "output/output_columns.h"
#include "output/selection.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace output {
namespace {

namespace fs = std::filesystem;

// The output gathers up to 1 MiB in memory before each write.
constexpr std::size_t buffer_size = 1 << 20;
// The row counter and host.pump run once every 512 rows and once more at the end.
constexpr long long counter_interval = 512;

// A file written through one large buffer; every failed write throws with the system's reason.
class BufferedFile
{
public:
    // Reserves 4 KiB over the limit, because flush_when_full lets the buffer pass the limit by the
    // row that crosses it.
    explicit BufferedFile(int descriptor) : descriptor_(descriptor) { buffer_.reserve(buffer_size + 4096); }
    ~BufferedFile()
    {
        // After finish the descriptor is -1, so it is not closed a second time.
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    BufferedFile(const BufferedFile&) = delete;
    BufferedFile& operator=(const BufferedFile&) = delete;

    std::string& buffer() { return buffer_; }
    void flush_when_full()
    {
        if (buffer_.size() >= buffer_size)
            flush();
    }
    // Writes until the whole buffer is out, continuing after partial writes and retrying on EINTR.
    // A write of zero bytes with no errno is reported as EIO.
    void flush()
    {
        const char* data = buffer_.data();
        std::size_t left = buffer_.size();
        while (left > 0) {
            const ssize_t written = ::write(descriptor_, data, left);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                throw std::system_error(errno ? errno : EIO, std::generic_category());
            data += written;
            left -= static_cast<std::size_t>(written);
        }
        buffer_.clear();
    }
    // Flushes, syncs and closes, so that a full disk is seen here and not after the rename.
    void finish()
    {
        flush();
        // EINVAL means the file cannot be synced, and that is not treated as a failure.
        if (::fsync(descriptor_) != 0 && errno != EINVAL)
            throw std::system_error(errno, std::generic_category());
        // The descriptor is cleared before close, so the destructor does not close it again when
        // close fails.
        const int descriptor = descriptor_;
        descriptor_ = -1;
        if (::close(descriptor) != 0)
            throw std::system_error(errno, std::generic_category());
    }

private:
    int descriptor_;
    std::string buffer_;
};

int create_file(const std::string& path)
{
    // The file is created with 0666 minus the process umask, and truncated if it already exists.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0)
        throw std::system_error(errno, std::generic_category());
    return descriptor;
}

// Display names are written as they are, with no quoting.
void write_header(std::string& out, const OutputColumns& columns)
{
    out += columns.kind == query::readings_query ? "Station,X,Y,Elev" : "X,Y,Elev";
    for (const OutputVariable& variable : columns.variables) {
        out += ',';
        out += variable.display_name;
    }
    out += "\r\n";
}

// A null field leaves the field empty between its commas.
void append_value(std::string& out, const db::Query& rows, int column, int decimals)
{
    if (!rows.is_null(column))
        append_fixed(out, rows.real(column), decimals);
}

// A temporary file beside the output, named as the program's and locked while it is written
// (so that a later run removes it only once no writer holds it), removed unless it was renamed.
class TemporaryFile
{
public:
    // When there is no existing output, the temporary file gets 0666 minus the umask. The umask
    // can be read only by setting it, so it is set to 0 and restored at once.
    explicit TemporaryFile(const fs::path& target) : file_(temporary_prefix(target), target.string())
    {
        std::error_code error;
        if (!fs::exists(target, error)) {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            fs::permissions(file_.path(), static_cast<fs::perms>(0666 & ~mask), error);
        }
    }

    // remove_abandoned_temp_files is given this same prefix, so it finds the leftovers of earlier
    // runs for this target.
    static std::string temporary_prefix(const fs::path& target) { return target.string() + db::temp_file_mark; }
    const std::string& path() const { return file_.path(); }
    // handed_over runs only after a successful rename; if rename throws, the file stays with
    // db::TempFile for removal.
    void rename_to(const fs::path& target)
    {
        fs::rename(file_.path(), target);
        file_.handed_over();
    }

private:
    db::TempFile file_;
};

// Takes the lock of an existing output file, which every open database holds on its file: a
// database another window (or command) has open is not replaced, since its writes would go on
// into a file that no longer has a name. The lock is kept until the new file is in place.
std::optional<std::string> lock_replaced_file(const fs::path& target, db::FileLock& lock)
{
    // Returns nothing when there is no file to replace or its lock was taken; in that case the
    // lock stays in the caller's FileLock.
    std::error_code error;
    if (!fs::is_regular_file(target, error))
        return std::nullopt;
    try {
        if (lock.try_lock(target.string()))
            return std::nullopt;
    } catch (const db::Error&) {
        return std::nullopt; // a file that cannot be written is no database being written
    }
    return "The database " + target.string() +
        " is already open in another Quoravel window; it cannot be replaced while it is open.";
}

bool same_file(const fs::path& a, const std::string& b)
{
    // An empty database path, a missing output or any filesystem error counts as a different file.
    std::error_code error;
    return !b.empty() && fs::exists(a, error) && fs::equivalent(a, b, error);
}

// A list read for the other kind of query (or blanked by the variable grid) would leave the
// positions alone in the file, which no one asked for.
bool writes_a_variable(const query::CurrentQuery& current, const OutputVariableList& list)
{
    // Only entries inside the current kind's table count, by the same test that output_columns
    // uses.
    const int size = static_cast<int>(variable_table(query_kind(current)).size());
    return std::any_of(list.entries.begin(), list.entries.end(),
                       [size](const OutputVariableEntry& entry) { return entry.index >= 0 && entry.index < size; });
}

} // namespace

bool is_channel_database_name(const std::string& path)
{
    // The check ignores case, so "out.GDB" is a channel database and "out.gdb.txt" is not.
    std::string extension = fs::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".gdb";
}

// Streams rows straight from the query into the buffer. Any exception goes to the caller, and
// BufferedFile's destructor then closes the descriptor.
long long write_text_output(db::Database& database, const query::CurrentQuery& current, const OutputVariableList& list,
                            const std::string& path, const RowCounter& counter, core::Host& host)
{
    const OutputColumns columns = output_columns(current, list);
    std::unordered_map<int, int> first_station;
    if (columns.needs_first_station)
        first_station = first_station_by_location(database);
    // The decimals come from each variable's pattern; for example, "0.000000" gives 6 for
    // Longitude.
    std::vector<int> decimals;
    for (const OutputVariable& variable : columns.variables)
        decimals.push_back(pattern_decimals(variable.format));
    // Station, X and Y get one decimal and Elevation gets two; a locations row has no Station.
    static constexpr int reading_positions[] = {1, 1, 1, 2};
    static constexpr int location_positions[] = {1, 1, 2};
    const bool readings = columns.kind == query::readings_query;

    db::Query rows(database, columns.select);
    BufferedFile file(create_file(path));
    std::string& out = file.buffer();
    write_header(out, columns);
    long long count = 0;
    while (rows.next()) {
        if (readings) {
            for (int c = 0; c < 4; ++c) {
                if (c > 0)
                    out += ',';
                append_value(out, rows, c, reading_positions[c]);
            }
        } else {
            for (int c = 0; c < 3; ++c) {
                if (c > 0)
                    out += ',';
                append_value(out, rows, c, location_positions[c]);
            }
        }
        for (std::size_t v = 0; v < columns.variables.size(); ++v) {
            out += ',';
            const int column = columns.variable_columns[v];
            if (column >= 0) {
                append_value(out, rows, column, decimals[v]);
                continue;
            }
            const auto found = rows.is_null(columns.location_column)
                ? first_station.end()
                : first_station.find(static_cast<int>(rows.integer(columns.location_column)));
            // A "Station Number" with no station for its location is written as "*".
            if (found == first_station.end())
                out += '*';
            else
                append_fixed(out, found->second, 0);
        }
        out += "\r\n";
        // This is checked once per row, so the buffer is written in chunks of just over 1 MiB.
        file.flush_when_full();
        // At row 512 the counter shows 512 and the host processes its events; the counter may be
        // empty, in which case neither happens.
        if (++count % counter_interval == 0 && counter) {
            counter(count);
            host.pump();
        }
    }
    // finish runs before the final count, so a full disk throws here instead of being followed by
    // a finished count.
    file.finish();
    if (counter)
        counter(count);
    return count;
}

// The checks run before any file is touched: a variable of the current kind, a target that is not
// the open database, no other holder of the target's lock, then consent to overwrite. Status -1
// means an error was already shown, and -2 means the overwrite was declined.
OutputResult write_query_output(db::Database& database, const query::CurrentQuery& current,
                                const OutputVariableList& list, const std::string& path, core::Host& host,
                                const RowCounter& counter)
{
    // Without matches there is nothing to write, and no message is shown.
    if (!current.has_matches())
        return {};
    if (!writes_a_variable(current, list)) {
        host.message(std::string("None of the chosen variables is a variable of a ") +
                     (query_kind(current) == query::readings_query ? "readings" : "locations") +
                     " query; nothing was written");
        return {-1, 0};
    }
    const fs::path target(path);
    if (same_file(target, database.path())) {
        host.message("The output file cannot be the open database file");
        return {-1, 0};
    }
    // The lock is held until the function returns, so the old file stays locked through the
    // rename.
    db::FileLock target_lock;
    if (const auto refusal = lock_replaced_file(target, target_lock)) {
        host.message(*refusal);
        return {-1, 0};
    }
    std::error_code error;
    if (fs::exists(target, error) &&
        !host.ask_yes_no("The specified file already exists, overwrite?", "Output Gravity Data"))
        return {-2, 0};
    // Removes the temporary files that earlier runs left for this target.
    db::remove_abandoned_temp_files(TemporaryFile::temporary_prefix(target));

    host.busy(true);
    OutputResult result;
    try {
        TemporaryFile temporary(target);
        if (is_channel_database_name(path)) {
            // Both channel-database functions show their own error message, so here the busy state
            // only ends and -1 is returned.
            if (create_output_gdb(temporary.path(), query_kind(current), list, host) != 0) {
                host.busy(false);
                return {-1, 0};
            }
            result.rows = write_output_gdb(database, current, list, temporary.path(), host);
            if (result.rows < 0) {
                host.busy(false);
                return {-1, 0};
            }
            if (counter)
                counter(result.rows);
        } else {
            result.rows = write_text_output(database, current, list, temporary.path(), counter, host);
        }
        // With no rows, the temporary file is not renamed and the target stays as it was, with no
        // completion message.
        if (result.rows > 0)
            temporary.rename_to(target);
    } catch (const db::Error& failure) {
        result = {-1, 0};
        host.busy(false);
        host.message("An error occurred while writing the output file: " + failure.description());
    } catch (const std::exception& failure) {
        result = {-1, 0};
        host.busy(false);
        host.message(std::string("An error occurred while writing the output file: ") + failure.what());
    }
    // The catch blocks have already ended the busy state.
    if (result.status != 0)
        return result;
    host.busy(false);
    if (result.rows > 0)
        host.message("Output completed");
    return result;
}

} // namespace output
