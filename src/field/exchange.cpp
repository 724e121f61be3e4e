// Meter upload, clearing and downloading the field database.
#include "field/exchange.h"

#include "core/dates.h"
#include "core/number_format.h"
#include "db/engine/error.h"
#include "db/engine/recordset.h"
#include "db/engine/sql_translator.h"
#include "db/kept_recordsets.h"
#include "db/schema.h"
#include "field/validation.h"
#include "import/records.h"

#include <vector>

namespace field {
namespace {

using db::KeptTable;

// The meter fields the meter upload and the download copy, in order.
constexpr const char* meter_fields[] = {"SerialNo",   "Date",          "Gref",          "GCal1",  "GCal2",  "TempCo",
                                        "DriftConst", "DriftCorrTime", "DriftCorrDate", "TiltXS", "TiltYS", "GMTDiff",
                                        "Longitude",  "Latitude",      "CalX",          "Updated"};

// The tables clear_brackfell empties, in order.
constexpr const char* cleared_tables[] = {
    "DELETE * FROM Readings",
    "DELETE * FROM Current",
    "DELETE * FROM [M:Valid]",
    "DELETE * FROM [D:BaseStations]",
    "DELETE * FROM [Lookup:Country]",
    "DELETE * FROM [LookUp:CoordSys]",
    "DELETE * FROM [LookUp:CoordParam]",
    "DELETE * FROM [LookUp:Maps]",
    "DELETE * FROM [LookUp:Licences]",
    "DELETE * FROM [LookUp:Sources]",
    "DELETE * FROM [LookUp:Operators]",
    "DELETE * FROM [Lookup:Updated]",
};

// Tables downloaded by name: a row is added when the field table has none of its name.
struct DownloadedTable
{
    // The survey-side kept table to copy from, the field-side table to copy into, the field
    // matched by name and the fields copied, ID included.
    KeptTable survey;
    FieldTable field;
    const char* name_field;
    std::vector<const char*> fields;
};

const std::vector<DownloadedTable>& downloaded_tables()
{
    // Built once on first use. The vector's order is the order download_tables copies in.
    static const std::vector<DownloadedTable> tables = {
        {KeptTable::sources, FieldTable::sources, "Source", {"ID", "Source"}},
        {KeptTable::operators, FieldTable::operators, "Operator", {"ID", "Operator"}},
        {KeptTable::countries, FieldTable::country, "Country", {"ID", "Country"}},
        {KeptTable::maps, FieldTable::maps, "MapName", {"ID", "MapNo", "MapName", "MapInfoID"}},
        {KeptTable::licences, FieldTable::licences, "LName", {"ID", "LName", "Details", "MapInfoID"}},
        {KeptTable::coord_param,
         FieldTable::coord_param,
         "ProjectionName",
         {"ID", "ProjectionName", "ProjectionType", "P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8"}},
        {KeptTable::coord_sys,
         FieldTable::coord_sys,
         "CoordSystemName",
         {"ID", "CoordSystemName", "DatumName", "LocalDatumTransform", "ProjectionName"}},
        {KeptTable::base_stations,
         FieldTable::base_stations,
         "BSName",
         {"ID", "BSName", "CoordinateSystem", "Easting", "Northing", "Elevation", "Latitude", "Longitude",
          "AbsoluteGravity"}},
    };
    return tables;
}

std::string name_criterion(const char* field, const db::Value& name)
{
    // A null name matches rows whose name is null. Any other name reaches the criterion only
    // through db::quote_text.
    if (name.is_null())
        return std::string(field) + " IS Null";
    return std::string(field) + " = " + db::quote_text(name.as_text());
}

void download_table(FieldContext& context, const DownloadedTable& table)
{
    auto& survey = context.session.tables[table.survey];
    auto& field = context.link.tables[table.field];
    // Each survey row is looked up in the field table by name. A name already present is skipped,
    // so repeated downloads add no second row for it.
    for (survey.move_first(); !survey.eof(); survey.move_next()) {
        field.find_first(name_criterion(table.name_field, survey.value(table.name_field)));
        if (!field.no_match())
            continue;
        field.add_new();
        for (const char* name : table.fields)
            field.set_value(name, survey.value(name));
        field.update();
    }
}

void set_access_level(FieldContext& context)
{
    // Both answers are asked before the access-level table is touched, and each is stored as
    // given.
    const bool editable = context.host.ask_yes_no("Allow Brackfell to be edited", "Set Database Access Level");
    const bool new_meters =
        context.host.ask_yes_no("Allow Brackfell to accept data from new Machines", "Allow New Instruments");
    auto level = context.link.database->open_recordset("SELECT * FROM [Lookup:AccessLevel]");
    // A table without its one row gets it: the field logger reads the first row.
    if (level->eof())
        level->add_new();
    else
        level->edit();
    level->set_value("AccessLevel", editable);
    level->set_value("AllowNewMeter", new_meters);
    level->update();
}

// Runs `action` in one transaction of the field database (inside the upload's transaction it
// joins that one). 0, or -1 after the message; the field database is then as it was.
template <typename Action>
int in_field_transaction(FieldContext& context, const char* what, Action action)
{
    // A closed field database gives -1 with no message.
    if (!context.link.is_open())
        return -1;
    try {
        // The commit is reached only when the action returns. A throw leaves the transaction
        // uncommitted, and the message says the database has not been changed.
        db::BulkTransaction transaction(*context.link.database);
        action();
        transaction.commit();
    } catch (const std::exception& error) {
        context.host.busy(false);
        context.host.message(std::string("An error occurred while ") + what + " : " + import::error_description(error) +
                             "\nThe Brackfell database has not been changed.");
        try {
            // The kept recordsets show the rows that exist again.
            context.link.tables.close_all();
            context.link.tables.open_all(*context.link.database, context.link.progress_code);
        } catch (const db::Error&) {
            // Left closed: the next use reports that the table is not open.
        }
        return -1;
    }
    return 0;
}

} // namespace

void upload_meters(FieldContext& context)
{
    // Nothing happens without files. A failed validation returns without a message from here.
    if (context.files.empty())
        return;
    if (validate_brackfell(context) == -1)
        return;
    int added = 0;
    try {
        auto& survey_meters = context.session.tables[KeptTable::meters];
        // A snapshot of the field meters is walked. Each is matched in the survey meters by serial
        // number, with a null serial as 0, and DriftCorrDate, and only unmatched meters are added.
        auto meters = context.link.database->open_recordset("SELECT * FROM [M:Valid] ORDER BY SerialNo,DriftCorrDate",
                                                            db::RecordsetType::snapshot);
        for (; !meters->eof(); meters->move_next()) {
            const db::Value serial = meters->value("SerialNo");
            survey_meters.find_first(
                meter_criterion(serial.is_null() ? 0 : serial.as_int(), meters->value("DriftCorrDate")));
            if (!survey_meters.no_match())
                continue;
            survey_meters.add_new();
            for (const char* name : meter_fields)
                survey_meters.set_value(name, meters->value(name));
            survey_meters.update();
            ++added;
        }
    } catch (const db::Error& error) {
        // Meters added before the error stay added. After the error message the count message is
        // still shown.
        context.host.busy(false);
        context.host.message("An error occurred while loading the meters : " + error.description());
    }
    context.host.busy(false);
    context.view.refresh();
    context.host.message(added > 0 ? "Number of new meters loaded : " + core::integer_text(added)
                                   : std::string("No new meters were loaded"));
}

void clear_brackfell(FieldContext& context)
{
    // Throws db::Error to the caller. Both callers here run it inside in_field_transaction, so a
    // failure part-way undoes the earlier deletions.
    auto& database = *context.link.database;
    for (const char* sql : cleared_tables)
        database.execute(sql);
    // The kept recordsets are opened again over the emptied tables.
    context.link.tables.close_all();
    context.link.tables.open_all(database, context.link.progress_code);
    context.view.show_no_files();
}

void download_tables(FieldContext& context)
{
    for (const DownloadedTable& table : downloaded_tables())
        download_table(context, table);
    auto& survey_meters = context.session.tables[KeptTable::meters];
    auto& field_meters = context.link.tables[FieldTable::meters];
    // Meters with a null or non-positive serial are skipped. The rest are added without checking
    // for an existing row, and in download_lookup_tables the meters table was emptied just before.
    for (survey_meters.move_first(); !survey_meters.eof(); survey_meters.move_next()) {
        const db::Value serial = survey_meters.value("SerialNo");
        if (serial.is_null() || serial.as_int() <= 0)
            continue;
        field_meters.add_new();
        for (const char* name : meter_fields)
            field_meters.set_value(name, survey_meters.value(name));
        field_meters.update();
    }
    // One new Updated row holding the date part of the clock's time is added on each download.
    auto& updated = context.link.tables[FieldTable::updated];
    updated.add_new();
    updated.set_value("DateUpdated", db::Value::date(core::date_part(context.clock.now())));
    updated.update();
    // The access-level questions are asked inside the download's transaction. Their row is written
    // with the rest and undone if a later step throws.
    set_access_level(context);
    context.host.message("Lookup tables have been downloaded to the Brackfell database");
}

int delete_brackfell_data(FieldContext& context)
{
    return in_field_transaction(context, "deleting the Brackfell data", [&] { clear_brackfell(context); });
}

int download_lookup_tables(FieldContext& context, bool ask_first)
{
    // -1 when either database is closed, -2 when the user declines to overwrite readings,
    // otherwise the transaction's 0 or -1.
    if (!context.link.is_open() || !context.session.database_open)
        return -1;
    if (ask_first) {
        // The question is asked only when the field database holds readings. The check's snapshot
        // is closed before asking.
        auto readings =
            context.link.database->open_recordset("SELECT Station FROM Readings", db::RecordsetType::snapshot);
        const bool has_readings = !readings->eof();
        readings->close();
        if (has_readings && !context.host.ask_yes_no(readings_left_question, "Download Tables to Brackfell"))
            return -2;
    }
    // Clearing and downloading share one transaction, so a failed download also undoes the
    // clearing.
    return in_field_transaction(context, "downloading the lookup tables to the Brackfell database", [&] {
        clear_brackfell(context);
        download_tables(context);
    });
}

} // namespace field
