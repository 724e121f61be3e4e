// Converting an Access database of 10k and 100k readings (described through the conversion's
// Source, as the Access file reader describes one) beside the plain reference: raw SQLite
// creating the same table and inserting the same rows with one prepared statement inside one
// transaction. Wall time; rows per second in the counters.
#include "convert/convert.h"
#include "convert/converter.h"
#include "core/host.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <sqlite3.h>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using convert::SourceType;

// One table shaped like the readings of a field logger: a counter, whole numbers, measured
// values, a reading time and a file name.
const std::vector<convert::SourceField> fields = {
    {"ReadingID", SourceType::counter, 0, false, true, ""},
    {"Station", SourceType::long_integer, 0, false, true, ""},
    {"LineNumber", SourceType::long_integer, 0, false, true, ""},
    {"ReadingTime", SourceType::date_time, 0, false, true, ""},
    {"Grav", SourceType::real, 0, false, true, ""},
    {"SD", SourceType::real, 0, false, true, ""},
    {"Tiltx", SourceType::real, 0, false, true, ""},
    {"Elev", SourceType::real, 0, false, true, ""},
    {"Use", SourceType::yes_no, 0, false, true, ""},
    {"FileName", SourceType::text, 64, false, true, ""},
};

// Deterministic value for column `field` (an index into fields) of zero-based row `row`, so the
// conversion and the raw SQLite run store the same data. ReadingID is row + 1. Station and
// LineNumber are row % 977 plus the field index: row 1000 gives 23 + 1 = 24 for Station and 25 for
// LineNumber.
db::Value value_of(int field, long long row)
{
    switch (field) {
    case 0:
        return db::Value(static_cast<int>(row + 1));
    case 1:
    case 2:
        return db::Value(static_cast<int>(row % 977 + field));
    case 3:
        // Reading times advance one minute per row (1/1440 of a day) from day 45000, so row 1440
        // falls exactly on day 45001.
        return db::Value::date(45000.0 + static_cast<double>(row) / 1440.0);
    case 8:
        // Two rows in three are in use: rows 0, 3, 6 and so on are false.
        return db::Value(row % 3 != 0);
    case 9:
        // File names change every 500 rows: rows 0 to 499 give loop0.dat, and row 500 gives
        // loop1.dat.
        return db::Value("loop" + std::to_string(row / 500) + ".dat");
    default:
        // The real fields (4 to 7) repeat every 1000 rows and differ by their field index: row 10
        // of field 5 gives 978000 + 0.13 + 5 = 978005.13.
        return db::Value(978000.0 + static_cast<double>(row % 1000) * 0.013 + field);
    }
}

// Produces `rows` generated rows on demand without storing them. Each call to next fills the
// caller's vector with one complete row.
class GeneratedRows : public convert::RowReader
{
public:
    explicit GeneratedRows(long long rows) : rows_(rows) { }
    bool next(std::vector<db::Value>& row) override
    {
        // After the last row, next returns false and leaves the vector as it was. A reader built
        // with zero rows ends on the first call.
        if (next_ >= rows_)
            return false;
        // Resizing lets the caller's vector be reused across calls and makes sure every column
        // slot exists before it is assigned.
        row.resize(fields.size());
        for (std::size_t i = 0; i < fields.size(); ++i)
            row[i] = value_of(static_cast<int>(i), next_);
        ++next_;
        return true;
    }

private:
    long long rows_;
    long long next_ = 0;
};

// Describes a single Readings table with the fields above and a primary key on ReadingID.
// Relations and other objects stay empty.
class GeneratedSource : public convert::Source
{
public:
    explicit GeneratedSource(long long rows)
    {
        // The row count stored here is the one that rows() later passes to each reader it creates.
        tables_.push_back({"Readings", fields, {{"PrimaryKey", {"ReadingID"}, true, true}}, rows});
    }
    const std::vector<convert::SourceTable>& tables() const override { return tables_; }
    const std::vector<convert::SourceRelation>& relations() const override { return relations_; }
    const std::vector<std::string>& other_objects() const override { return others_; }
    // Each call starts a new reader at row zero, so every timed conversion reads the same rows
    // again.
    std::unique_ptr<convert::RowReader> rows(const convert::SourceTable& table) override
    {
        return std::make_unique<GeneratedRows>(table.row_count);
    }

private:
    std::vector<convert::SourceTable> tables_;
    std::vector<convert::SourceRelation> relations_;
    std::vector<std::string> others_;
};

// Temporary path unique to this process, shared by all three benchmarks. Each benchmark removes it
// before every iteration and again after its run.
std::string target_path()
{
    return (fs::temp_directory_path() / ("quoravel-bench-convert-" + std::to_string(::getpid()) + ".mdb")).string();
}

// Times convert_database from the generated source into a new target on each iteration.
// state.range(0) is the row count, 10000 or 100000.
void BM_Convert_Conversion(benchmark::State& state)
{
    const long long rows = state.range(0);
    const std::string target = target_path();
    GeneratedSource source(rows);
    core::NullHost host;
    for (auto _ : state) {
        fs::remove(target);
        convert::ConversionSummary summary;
        // A nonzero result marks the benchmark as skipped with this message.
        if (convert::convert_database(source, target, host, summary) != 0)
            state.SkipWithError("the conversion failed");
    }
    fs::remove(target);
    // Items processed counts rows over all iterations. The rows/s counter divides one iteration's
    // rows by one iteration's time: 100000 rows in 500 ms shows 200k rows/s.
    state.SetItemsProcessed(state.iterations() * rows);
    state.counters["rows/s"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
}

// The same rows straight into SQLite: one CREATE TABLE, one transaction, one prepared INSERT.
void BM_Convert_RawSqlite(benchmark::State& state)
{
    const long long rows = state.range(0);
    const std::string target = target_path();
    for (auto _ : state) {
        fs::remove(target);
        sqlite3* connection = nullptr;
        sqlite3_open_v2(target.c_str(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // The columns follow the order of fields, so the INSERT can bind them by position, field i
        // to parameter i + 1.
        sqlite3_exec(connection,
                     "CREATE TABLE Readings (ReadingID INTEGER PRIMARY KEY AUTOINCREMENT, Station LONG, LineNumber "
                     "LONG, ReadingTime DATETIME, Grav DOUBLE, SD DOUBLE, Tiltx DOUBLE, Elev DOUBLE, [Use] YESNO, "
                     "FileName TEXT(64) COLLATE NOCASE)",
                     nullptr, nullptr, nullptr);
        // All inserts share one transaction, so the commit cost is paid once per iteration.
        sqlite3_exec(connection, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(connection, "INSERT INTO Readings VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)", -1,
                           &insert, nullptr);
        for (long long row = 0; row < rows; ++row) {
            for (int field = 0; field < static_cast<int>(fields.size()); ++field) {
                const db::Value value = value_of(field, row);
                // Booleans and integers are bound as ints and text as text; every other kind is
                // bound as a double.
                switch (value.kind()) {
                case db::ValueKind::boolean:
                case db::ValueKind::integer:
                    sqlite3_bind_int(insert, field + 1, value.as_int());
                    break;
                case db::ValueKind::text: {
                    const std::string text = value.as_text();
                    // SQLITE_TRANSIENT makes SQLite copy the text, because the local string is
                    // destroyed at the end of this case.
                    sqlite3_bind_text(insert, field + 1, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
                    break;
                }
                default:
                    sqlite3_bind_double(insert, field + 1, value.as_double());
                }
            }
            sqlite3_step(insert);
            // Reset keeps the statement prepared for the next row, whose bindings replace these
            // ones.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close_v2(connection);
    }
    fs::remove(target);
    state.SetItemsProcessed(state.iterations() * rows);
    state.counters["rows/s"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
}

// The largest public sample (Jet 3, 9 tables, 4,832 rows, indexes and relations) read through
// libmdb and converted: the whole path of the program, for scale.
void BM_Convert_AccessSample(benchmark::State& state)
{
    // The sample's path comes from a compile-time definition; the target is the same per-process
    // temporary file.
    const std::string target = target_path();
    core::NullHost host;
    for (auto _ : state) {
        fs::remove(target);
        if (convert::convert_access_file(QUORAVEL_SAMPLE, target, host) != 0)
            state.SkipWithError("the conversion failed");
    }
    fs::remove(target);
    // No items-processed figure is set here. The rows/s counter uses the sample's fixed row count
    // of 4832.
    state.counters["rows/s"] = benchmark::Counter(4832.0, benchmark::Counter::kIsIterationInvariantRate);
}

// All three benchmarks report milliseconds of wall time rather than CPU time.
BENCHMARK(BM_Convert_AccessSample)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Convert_Conversion)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Convert_RawSqlite)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
