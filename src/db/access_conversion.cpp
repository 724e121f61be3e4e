// Asking for the converted file's name and handing the conversion to the library that does
// it; the checks of the name are those of the writable copy of a read-only file.
#include "db/access_conversion.h"

#include "core/text_fields.h"
#include "db/engine/error.h"
#include "db/engine/file_lock.h"
#include "db/session.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace db {
namespace fs = std::filesystem;

namespace {

constexpr int dialog_shown = -999;
constexpr int conversion_failed = -14;

bool has_mdb_extension(const fs::path& path)
{
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return extension == ".MDB";
}

bool same_file(const std::string& a, const std::string& b)
{
    std::error_code error;
    return fs::exists(a) && fs::exists(b) && fs::equivalent(a, b, error);
}

// The refusal of a name, or nothing when the name may be written.
std::optional<std::string> refusal(const Session& session, const std::string& source, const std::string& target)
{
    if (!has_mdb_extension(target))
        return "Database file  name extension must be MDB";
    if (same_file(target, source))
        return "The selected file name is identical to the original one, please select another file";
    if (!session.database_name.empty() && same_file(target, session.database_name) && session.database_open)
        return "The selected file name is the same as the current Quoravel database, please select another file";
    if (fs::is_directory(target))
        return "The selected file is a directory, please select another file";
    return std::nullopt;
}

} // namespace

std::string converted_file_name(const std::string& access_path)
{
    const fs::path path(access_path);
    return (path.parent_path() / (path.stem().string() + " (converted).mdb")).string();
}

std::optional<std::string> convert_access_file(Session& session, core::Host& host, core::Shell& shell,
                                               const std::string& access_path)
{
    if (!session.convert_access) {
        host.message("Access databases cannot be converted by this version of the program.");
        session.open_status = conversion_failed;
        return std::nullopt;
    }
    session.open_status = dialog_shown;
    const auto chosen = shell.choose_new_database_file(converted_file_title, converted_file_name(access_path));
    if (!chosen || core::trim_blanks(*chosen).empty())
        return std::nullopt; // cancelled: nothing is written, nothing is said
    const std::string target(core::trim_blanks(*chosen));
    if (const auto message = refusal(session, access_path, target)) {
        host.message(*message);
        session.open_status = conversion_failed;
        return std::nullopt;
    }
    // An existing file of that name is replaced only if no other window has it open: its
    // writes would otherwise go on into a file that no longer has a name.
    FileLock target_lock;
    if (fs::exists(target)) {
        std::string refused;
        try {
            if (!target_lock.try_lock(target))
                refused = "The database " + target +
                    " is already open in another Quoravel window; it can be open in one window only.";
        } catch (const Error& error) {
            refused = "The selected file cannot be replaced: " + error.description();
        }
        if (!refused.empty()) {
            host.message(refused);
            session.open_status = conversion_failed;
            return std::nullopt;
        }
    }
    shell.enable_window(false);
    const int result = session.convert_access(access_path, target, host);
    shell.enable_window(true);
    if (result != 0) {
        session.open_status = conversion_failed;
        return std::nullopt;
    }
    session.open_status = 0;
    return target;
}

} // namespace db
