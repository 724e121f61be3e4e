// Converting Access files: the public samples (Jet 3, Jet 4, ACE) arrive table by table and row
// by row with their dates as day numbers, their text in UTF-8 and their types mapped; the
// original is never written; files that cannot be read leave a clear message and no file.
#include "convert/convert.h"
#include "convert/converter.h"
#include "convert/database_source.h"
#include "convert/mdb_source.h"
#include "core/access_file.h"
#include "db/engine/error.h"
#include "db/engine/query.h"
#include "db/engine/recordset.h"
#include "db/engine/structure.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing_support::FakeHost;
using testing_support::TempDir;

// The folder of Access sample files, with its trailing slash, so that a file name can be appended.
const std::string fixtures = std::string(QUORAVEL_FIXTURES_DIR) + "/access/";

std::string contents(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // Reads every byte; a file that does not open gives an empty string.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A fixture copied into the test's folder, so that the test can check it is left as it was.
std::string copy_fixture(const TempDir& folder, const std::string& name)
{
    // Copies the file under the same name into the folder; copy_file throws if that name already
    // exists there.
    const std::string path = folder.file(name);
    fs::copy_file(fixtures + name, path);
    return path;
}

std::string text(db::Database& database, const std::string& sql)
{
    auto rows = database.open_recordset(sql, db::RecordsetType::snapshot);
    // (no row) marks an empty result, so it cannot be confused with an empty value.
    return rows->eof() ? "(no row)" : rows->value(0).as_text();
}

double number(db::Database& database, const std::string& sql)
{
    // Reads the first row without checking that there is one, so the query must return a row.
    return database.open_recordset(sql, db::RecordsetType::snapshot)->value(0).as_double();
}

std::vector<std::string> folder_entries(const TempDir& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        names.push_back(entry.path().filename().string());
    // Sorted, because a directory iterator returns its entries in no set order.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(AccessFile, TheSignatureInTheFirstBytesNamesTheFormat)
{
    TempDir folder;
    // Writes the bytes into the folder and returns the path for the table below.
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(folder.file(name), std::ios::binary) << bytes;
        return folder.file(name);
    };
    // The string constructor with a count keeps the embedded zero bytes: 4 bytes and the 15-letter
    // signature make 19, which is enough for jet, while 18 bytes cut off its last letter and give
    // none.
    const struct
    {
        std::string path;
        core::AccessFormat expected;
    } rows[] = {
        {fixtures + "DateTestDatabase.mdb", core::AccessFormat::jet},
        {fixtures + "nwind.mdb", core::AccessFormat::jet},
        {fixtures + "ASampleDatabase.accdb", core::AccessFormat::ace},
        {write("signature only.mdb", std::string("\0\1\0\0Standard Jet DB", 19)), core::AccessFormat::jet},
        {write("cut signature.mdb", std::string("\0\1\0\0Standard Jet D", 18)), core::AccessFormat::none},
        {write("survey.mdb", "SQLite format 3" + std::string(100, '\0')), core::AccessFormat::none},
        {write("at the start.mdb", "Standard Jet DB" + std::string(100, '\0')), core::AccessFormat::none},
        {write("empty.mdb", ""), core::AccessFormat::none},
        {folder.file("missing.mdb"), core::AccessFormat::none},
    };
    // An SQLite header, the signature at offset 0 rather than after the first 4 bytes, an empty
    // file and a missing file all give none rather than an error.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(core::access_file_format(row.path), row.expected);
    }
}

// Every table and every row of each sample arrives; the counts are those the samples are
// published with, and the original file is unchanged byte for byte.
TEST(AccessConversion, EveryTableAndRowOfTheSamplesArrivesAndTheOriginalIsUnchanged)
{
    const struct
    {
        const char* file;
        std::vector<std::pair<std::string, int>> tables;
    } samples[] = {
        {"DateTestDatabase.mdb", {{"DateTest", 6}}},
        {"ASampleDatabase.accdb", {{"Asset Items", 65}}},
        {"nwind.mdb",
         {{"Order Details", 2155},
          {"Orders", 830},
          {"Products", 77},
          {"Shippers", 3},
          {"Categories", 8},
          {"Customers", 91},
          {"Employees", 9},
          {"Suppliers", 29},
          {"Umsätze", 830}}},
    };
    // Each sample is converted in a folder of its own from a copy, so the fixtures themselves stay
    // as they are.
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.file);
        TempDir folder;
        const std::string source = copy_fixture(folder, sample.file);
        const std::string before = contents(source);
        // Besides the bytes, the modification time must also stay the same.
        const auto modified = fs::last_write_time(source);
        FakeHost host;
        const std::string target = folder.file("converted.mdb");
        // 0 means success; on failure the host's messages are printed.
        ASSERT_EQ(convert::convert_access_file(source, target, host), 0) << testing::PrintToString(host.messages);
        EXPECT_TRUE(contents(source) == before) << "the original must not change";
        EXPECT_EQ(fs::last_write_time(source), modified);
        // A successful conversion ends with exactly one message, which holds the target's name and
        // a "table: count rows" entry for each table.
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_THAT(host.messages[0], HasSubstr("has been converted into " + target));
        auto database = db::Database::open(target);
        std::vector<std::string> names;
        // Names starting with MSys (rfind at position 0 tests for a prefix) are system tables and
        // are left out of the count.
        for (const auto& name : database->table_names())
            if (name.rfind("MSys", 0) != 0)
                names.push_back(name);
        EXPECT_EQ(names.size(), sample.tables.size());
        for (const auto& [table, rows] : sample.tables) {
            // count_rows is given the name in brackets, since names such as Order Details contain
            // spaces.
            EXPECT_EQ(db::count_rows(*database, "[" + table + "]"), rows) << table;
            EXPECT_THAT(host.messages[0], HasSubstr(table + ": " + std::to_string(rows) + " rows"));
        }
        for (const char* status : {"Reading the Access database", "Ready"})
            EXPECT_THAT(host.statuses, testing::Contains(status));
        // A status for the first table listed for the sample appears too.
        EXPECT_THAT(host.statuses, testing::Contains("Converting the table " + sample.tables.front().first));
        // Progress reaches 100 and is hidden at the end.
        EXPECT_EQ(host.progress_values.back(), core::Host::progress_hidden);
        EXPECT_THAT(host.progress_values, testing::Contains(100));
    }
}

// The dates are the raw day numbers (day 0 is 1899-12-30), counted here by hand: 1900-01-01 is
// day 2, 1899 has 365 days, 2021-01-01 is day 44197, 9999-12-31 is day 2958465.
TEST(AccessConversion, DatesAreTheRawDayNumbersAlsoBefore1900AndInTheYear9999)
{
    TempDir folder;
    const std::string source = copy_fixture(folder, "DateTestDatabase.mdb");
    FakeHost host;
    ASSERT_EQ(convert::convert_access_file(source, folder.file("dates.mdb"), host), 0);
    auto database = db::Database::open(folder.file("dates.mdb"));
    // Row 1 expects day 44532 in all three columns and row 2 day 2958101; row 3 gives -728, -363
    // and 2, so dates before day 0 are negative; row 4 gives -463126, -462760 and -462395.
    const struct
    {
        int id;
        double date_time, date, time;
    } rows[] = {
        {1, 44197 + 335, 44197 + 335, 44197 + 335}, // 2021-12-02
        {2, 2958465 - 364, 2958465 - 364, 2958465 - 364}, // 9999-01-01
        {3, 2 - 365 - 365, 2 - 365, 2}, // 1898-01-01, 1899-01-01, 1900-01-01
        // 632-01-01: 1268 years of 365 days and 308 leap days (632 among them) before
        // 1900-01-01; 633-01-01 and 634-01-01 lie one and two years later.
        {4, 2 - (1268 * 365 + 308), 2 - (1267 * 365 + 307), 2 - (1266 * 365 + 307)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const std::string where = " FROM DateTest WHERE IDCol = " + std::to_string(row.id);
        EXPECT_EQ(number(*database, "SELECT DateTimeCol" + where), row.date_time);
        EXPECT_EQ(number(*database, "SELECT DateCol" + where), row.date);
        EXPECT_EQ(number(*database, "SELECT TimeCol" + where), row.time);
        // Besides the number, the value's kind must be a date and not a plain real.
        EXPECT_EQ(database->open_recordset("SELECT DateTimeCol" + where, db::RecordsetType::snapshot)->value(0).kind(),
                  db::ValueKind::date);
    }
    // A short text column of the same table comes through as text.
    EXPECT_EQ(text(*database, "SELECT ShortTextCol FROM DateTest WHERE IDCol = 2"), "Year 1999");
}

TEST(AccessConversion, NonAsciiTextAndNamesSurviveAndNullsStayNull)
{
    TempDir folder;
    const std::string source = copy_fixture(folder, "nwind.mdb");
    FakeHost host;
    ASSERT_EQ(convert::convert_access_file(source, folder.file("nwind.mdb.mdb"), host), 0);
    auto database = db::Database::open(folder.file("nwind.mdb.mdb"));
    // Accented text in values and in the table name Umsätze, NULL Region and ReportsTo values, a
    // long memo, a currency value read as 9.8, and yes/no values read as False or counted as True.
    const std::pair<const char*, const char*> rows[] = {
        {"SELECT ShipName FROM Orders WHERE OrderID = 10332", "Mère Paillarde"},
        {"SELECT City FROM Customers WHERE CustomerID = 'ANATR'", "México D.F."},
        {"SELECT ShipAddress FROM [Umsätze] WHERE OrderID = 10330", "Carrera 52 con Ave. Bolívar #65-98 Llano Largo"},
        {"SELECT Region IS NULL FROM Customers WHERE CustomerID = 'ALFKI'", "1"},
        {"SELECT length(Notes) > 100 FROM Employees WHERE EmployeeID = 2", "1"},
        {"SELECT ReportsTo IS NULL FROM Employees WHERE EmployeeID = 2", "1"},
        {"SELECT UnitPrice FROM [Order Details] WHERE OrderID = 10248 AND ProductID = 42", "9.8"},
        {"SELECT Discontinued FROM Products WHERE ProductID = 1", "False"},
        {"SELECT Count(*) FROM Products WHERE Discontinued = True", "8"},
    };
    // The first value of each query is compared as text.
    for (const auto& [sql, expected] : rows)
        EXPECT_EQ(text(*database, sql), expected) << sql;
}

TEST(AccessConversion, TypesIndexesAndRelationsOfTheSampleAreMapped)
{
    TempDir folder;
    FakeHost host;
    ASSERT_EQ(convert::convert_access_file(copy_fixture(folder, "nwind.mdb"), folder.file("n.mdb"), host), 0);
    auto database = db::Database::open(folder.file("n.mdb"));
    db::TableDefs tables(*database);
    // Counter, Long and Integer all become integer, and only the counter is auto-increment; only
    // the text field has a size, here 40.
    const struct
    {
        const char* table;
        const char* field;
        db::FieldType type;
        int size;
        bool auto_increment;
    } fields[] = {
        {"Orders", "OrderID", db::FieldType::integer, 0, true}, // Counter
        {"Orders", "EmployeeID", db::FieldType::integer, 0, false}, // Long
        {"Order Details", "Quantity", db::FieldType::integer, 0, false}, // Integer
        {"Order Details", "Discount", db::FieldType::single, 0, false},
        {"Order Details", "UnitPrice", db::FieldType::real, 0, false}, // Currency
        {"Orders", "OrderDate", db::FieldType::date, 0, false},
        {"Orders", "ShipName", db::FieldType::text, 40, false},
        {"Employees", "Notes", db::FieldType::memo, 0, false},
        {"Products", "Discontinued", db::FieldType::yes_no, 0, false},
    };
    for (const auto& row : fields) {
        SCOPED_TRACE(std::string(row.table) + "." + row.field);
        const auto definition = tables.item(row.table);
        const auto* field = definition.field(row.field);
        // ASSERT, because the lines after it read through the pointer.
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->type, row.type);
        EXPECT_EQ(field->size, row.size);
        EXPECT_EQ(field->auto_increment, row.auto_increment);
    }
    // The required flag of ProductName is carried across.
    EXPECT_TRUE(tables.item("Products").field("ProductName")->required);
    EXPECT_EQ(tables.item("Employees").field("Photo"), nullptr) << "OLE objects are not converted";
    // Each field that is left out is named with its table and type in the one summary message.
    EXPECT_THAT(host.messages[0], HasSubstr("field Employees.Photo (OLE object)"));
    EXPECT_THAT(host.messages[0], HasSubstr("field Categories.Picture (OLE object)"));
    // The system tables that are left out are named there as well.
    EXPECT_THAT(host.messages[0], HasSubstr("system table MSysObjects"));

    const auto details = tables.item("Order Details").indexes;
    // The two-field primary key of Order Details keeps its name and is unique.
    const auto key = std::find_if(details.begin(), details.end(), [](const auto& i) { return i.name == "PrimaryKey"; });
    ASSERT_NE(key, details.end());
    EXPECT_TRUE(key->primary && key->unique);
    EXPECT_EQ(key->fields, (std::vector<std::string> {"OrderID", "ProductID"}));
    // The sample already holds OrderID 10248 with ProductID 11, so this insert must break the key.
    EXPECT_THROW(database->execute("INSERT INTO [Order Details] (OrderID, ProductID, UnitPrice, Quantity, Discount) "
                                   "VALUES (10248, 11, 1, 1, 0)"),
                 db::Error)
        << "the unique primary index holds";
    // The counter keeps the file's numbers and goes on after the largest.
    database->execute("INSERT INTO Shippers (CompanyName) VALUES ('Fourth')");
    // The three shippers keep IDs 1 to 3, so the new one gets 4.
    EXPECT_EQ(text(*database, "SELECT ShipperID FROM Shippers WHERE CompanyName = 'Fourth'"), "4");

    db::Relations relations(*database);
    // Seven relations are carried, CustomersOrders among them.
    EXPECT_EQ(relations.count(), 7);
    EXPECT_TRUE(relations.contains("CustomersOrders"));
    // NOONE is not a CustomerID in the sample, so the foreign key refuses the order.
    EXPECT_THROW(database->execute("INSERT INTO Orders (CustomerID) VALUES ('NOONE')"), db::Error)
        << "the relation refuses an order of a customer that does not exist";
}

// The rule for each Access type, and the defaults that are carried or left out.
TEST(AccessConversion, EachAccessTypeMapsToOneFieldTypeOrIsLeftOutWithItsReason)
{
    using convert::SourceType;
    // Each source type is given with size 12, and only text keeps it; replication IDs get 38 and
    // every other mapped type gets 0.
    const struct
    {
        SourceType type;
        std::optional<db::FieldType> expected;
        bool auto_increment;
        int size;
    } rows[] = {
        {SourceType::yes_no, db::FieldType::yes_no, false, 0},
        {SourceType::byte, db::FieldType::integer, false, 0},
        {SourceType::integer, db::FieldType::integer, false, 0},
        {SourceType::long_integer, db::FieldType::integer, false, 0},
        {SourceType::counter, db::FieldType::integer, true, 0},
        {SourceType::currency, db::FieldType::real, false, 0},
        {SourceType::single, db::FieldType::single, false, 0},
        {SourceType::real, db::FieldType::real, false, 0},
        {SourceType::date_time, db::FieldType::date, false, 0},
        {SourceType::text, db::FieldType::text, false, 12},
        {SourceType::memo, db::FieldType::memo, false, 0},
        {SourceType::replication_id, db::FieldType::text, false, 38},
        {SourceType::decimal, db::FieldType::real, false, 0},
        {SourceType::binary, std::nullopt, false, 0},
        {SourceType::ole_object, std::nullopt, false, 0},
        {SourceType::attachment, std::nullopt, false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.type));
        std::string reason;
        // Every source field here has the same name, size, flags and an empty default; only the
        // type changes.
        const auto field = convert::target_field({"F", row.type, 12, false, true, ""}, reason);
        ASSERT_EQ(field.has_value(), row.expected.has_value());
        // A reason is filled in exactly when the type is left out.
        EXPECT_EQ(reason.empty(), row.expected.has_value());
        if (field) {
            EXPECT_EQ(field->type, *row.expected);
            EXPECT_EQ(field->auto_increment, row.auto_increment);
            EXPECT_EQ(field->size, row.size);
        }
    }
    // A leading = is dropped, a yes/no default of -1 becomes Yes, and a quoted text is kept with
    // its quotes; an unquoted word, an expression, a function call and the text with a semicolon
    // are left out; an empty default stays empty.
    const struct
    {
        SourceType type;
        const char* access_default;
        const char* expected; // nullptr: left out with a note
    } defaults[] = {
        {SourceType::long_integer, "0", "0"},      {SourceType::real, "=-1e32", "-1e32"},
        {SourceType::yes_no, "=No", "No"},         {SourceType::yes_no, "Yes", "Yes"},
        {SourceType::yes_no, "-1", "Yes"},         {SourceType::text, "\"None\"", "\"None\""},
        {SourceType::text, "None", nullptr},       {SourceType::text, "\"a\" & \"b\"", nullptr},
        {SourceType::date_time, "Now()", nullptr}, {SourceType::long_integer, "1); DROP TABLE x; --", nullptr},
        {SourceType::long_integer, "", ""},
    };
    for (const auto& row : defaults) {
        SCOPED_TRACE(row.access_default);
        std::string reason;
        const auto field = convert::target_field({"F", row.type, 10, false, true, row.access_default}, reason);
        ASSERT_TRUE(field);
        // A default that is left out comes back empty.
        EXPECT_EQ(field->default_value, row.expected ? row.expected : "");
        // Only a default that is left out gets a reason; the empty default gets none.
        EXPECT_EQ(reason.empty(), row.expected != nullptr) << reason;
    }
}

// Files that cannot be read: a clear message naming the file, nothing left under the target's
// name or a temporary one, and an existing file of the target's name unchanged.
TEST(AccessConversion, AFileThatCannotBeReadLeavesAMessageAndNoFile)
{
    // The Jet 4 sample's bytes are the base for every unreadable file below.
    const std::string jet4 = contents(fixtures + "DateTestDatabase.mdb");
    std::string scrambled = jet4; // what a reader without the key sees of an encrypted file
    for (std::size_t i = 4096; i < scrambled.size(); ++i)
        scrambled[i] = static_cast<char>(scrambled[i] ^ (0x5a + i * 31));
    // The first 20 bytes hold the signature, so the file is still taken as Jet by its first bytes;
    // 64 KiB of patterned bytes follow.
    std::string garbage = jet4.substr(0, 20);
    for (int i = 0; i < 64 * 1024; ++i)
        garbage += static_cast<char>((i * 7919) % 251);
    const struct
    {
        const char* name;
        std::string bytes;
        const char* detail;
    } rows[] = {
        {"cut mid-page", jet4.substr(0, jet4.size() / 2 + 1000), "is not a whole number of pages"},
        {"cut at a page", jet4.substr(0, 4096 * 20), ""},
        {"first page only", jet4.substr(0, 4096), ""},
        {"encrypted", scrambled, ""},
        {"signature and garbage", garbage, ""},
    };
    // Half the file plus 1000 bytes ends inside a page, which the message reports; for the other
    // files any message text is accepted, since HasSubstr with an empty string matches anything.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir folder;
        const std::string source = folder.file(std::string(row.name) + ".mdb");
        std::ofstream(source, std::ios::binary) << row.bytes;
        const std::string target = folder.file("target.mdb");
        // An existing file under the target's name, which the failed conversion must leave
        // untouched.
        std::ofstream(target) << "an older file of this name";
        FakeHost host;
        // -1 marks the failure.
        EXPECT_EQ(convert::convert_access_file(source, target, host), -1);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_THAT(host.messages[0], testing::StartsWith("An error occurred while converting the Access database : "));
        EXPECT_THAT(host.messages[0], HasSubstr(row.detail));
        // Either wording is accepted.
        EXPECT_THAT(host.messages[0], testing::AnyOf(HasSubstr("cannot be read"), HasSubstr("could be read")));
        EXPECT_EQ(contents(target), "an older file of this name");
        // Only the source and the older target remain, so no temporary file was left behind;
        // substr drops the folder path and its separator from the source path.
        EXPECT_EQ(folder_entries(folder),
                  (std::vector<std::string> {source.substr(folder.path().string().size() + 1), "target.mdb"}));
        // The unreadable source is not written either.
        EXPECT_EQ(contents(source), row.bytes);
    }
}

// A failure part-way through the writing (a row the target refuses) also leaves no file.
TEST(AccessConversion, AFailureWhileWritingLeavesNoFile)
{
    TempDir folder;
    // A database built here serves as the source, read through DatabaseSource instead of an Access
    // reader.
    auto database = db::Database::create(folder.file("source.mdb"));
    database->execute("CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT(10))");
    database->execute("INSERT INTO T (Name) VALUES ('a')");
    // The second row's Name is NULL.
    database->execute("INSERT INTO T (Name) VALUES (NULL)");
    testing_support::DatabaseSource source(*database);
    // fields[1] is Name; marking it required in the source's description is what makes the NULL
    // row fail.
    source.edit_tables()[0].fields[1].required = true; // the second row breaks it
    FakeHost host;
    convert::ConversionSummary summary;
    // convert_database takes the source object directly and fills summary; it also returns -1 on
    // failure.
    EXPECT_EQ(convert::convert_database(source, folder.file("target.mdb"), host, summary), -1);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_THAT(host.messages[0], testing::StartsWith("An error occurred while converting the Access database : "));
    // target.mdb is gone: neither it nor a temporary file is left beside the source.
    EXPECT_EQ(folder_entries(folder), (std::vector<std::string> {"source.mdb"}));
}

} // namespace
