// Validation of the query criteria, the selection clause, and the range boxes.
#include "query/query_criteria.h"

#include "core/angles.h"
#include "core/dates.h"
#include "core/number_format.h"
#include "core/text_fields.h"
#include "db/engine/error.h"
#include "db/engine/recordset.h"
#include "polygons/polygon_types.h"

#include <cmath>
#include <limits>

namespace query {
namespace {

// Blanks around the number are trimmed before core::parse_number reads it, so a padded box like "
// 12 " reads the same as "12"; the result is whatever parse_number reports for the trimmed text.
bool read_number(const std::string& text, double& value)
{
    return core::parse_number(core::trim_blanks(text), value);
}

// A station box: a number converted to the nearest integer (halves to even); nothing when the
// text is no number or the integer does not fit 32 bits.
std::optional<int> read_station(const std::string& text)
{
    double value = 0;
    if (!read_number(text, value))
        return std::nullopt;
    // Example: "12.5" rounds to 12 and "13.5" to 14, while "3e9" reads as a number but is refused
    // below, because 3,000,000,000 exceeds the int maximum of 2,147,483,647.
    const double rounded = std::nearbyint(value);
    // The range is tested on the double before the cast, because converting an out-of-range double
    // to int is undefined behaviour.
    if (rounded < std::numeric_limits<int>::min() || rounded > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(rounded);
}

// One date criterion described by member pointers, so a single check_date serves both the start
// and the end box: the tick and text on the form, the use flag and day number in the definition,
// and the messages for an empty or unreadable box.
struct DateCheck
{
    bool QueryForm::*checked;
    std::string QueryForm::*text;
    int QueryDefinition::*use;
    double QueryDefinition::*value;
    const char* empty;
    const char* invalid;
};

// The station counterpart of DateCheck: the same shape, but its value is an int read by
// read_station.
struct StationCheck
{
    bool QueryForm::*checked;
    std::string QueryForm::*text;
    int QueryDefinition::*use;
    int QueryDefinition::*value;
    const char* empty;
    const char* invalid;
};

// The readings-only lists: ticked for locations is refused, nothing selected is refused.
struct ListCheck
{
    ListCriterion QueryForm::*list;
    int QueryDefinition::*use;
    const char* locations; // nullptr when locations may use it
    // Shown when the list is ticked but has no selected entry.
    const char* unselected;
};

// One of the four range boxes: its text on the form, the definition field it fills, the message
// when it cannot be read, and whether parse_angle treats it as a longitude or a latitude (ignored
// for metre boxes).
struct WindowBox
{
    std::string QueryForm::*text;
    double QueryDefinition::*value;
    const char* message;
    core::AngleMode mode;
};

// Runs the checks of build_query_selection against one form, writing into the definition as each
// check passes; a check that fails shows its message and returns false, so the definition may
// already hold values from the checks that ran before it.
class Checker
{
public:
    Checker(const QueryForm& form, QueryDefinition& definition, core::Host& host)
        : form_(form), definition_(definition), host_(host)
    { }

    // Shows the message and returns false, so a check can end with a single `return refuse(...)`.
    bool refuse(const char* message)
    {
        host_.message(message);
        return false;
    }

    // The order of tests fixes which message the user sees: a ticked date on a locations query is
    // refused before an empty or unreadable box is reported.
    bool check_date(const DateCheck& check)
    {
        if (form_.*check.checked) {
            if (definition_.Type == locations_query)
                return refuse("You cannot query locations by date");
            if (core::trim_blanks(form_.*check.text).empty())
                return refuse(check.empty);
            const auto date = core::parse_date(form_.*check.text);
            if (!date)
                return refuse(check.invalid);
            // The day number is stored only when the box is ticked; an unticked box leaves the
            // definition's date as it was.
            definition_.*check.value = *date;
        }
        // The flag is written whether or not the box is ticked, so an earlier 1 in the definition
        // never survives an unticked box.
        definition_.*check.use = form_.*check.checked ? 1 : 0;
        return true;
    }

    bool check_station(const StationCheck& check)
    {
        if (form_.*check.checked) {
            if (definition_.Type == locations_query)
                return refuse("You cannot query locations by station number");
            if (core::trim_blanks(form_.*check.text).empty())
                return refuse(check.empty);
            // A station box that reads as a number is rounded to an integer, so "10.4" becomes
            // station 10 rather than being refused.
            const auto station = read_station(form_.*check.text);
            if (!station)
                return refuse(check.invalid);
            definition_.*check.value = *station;
        }
        definition_.*check.use = form_.*check.checked ? 1 : 0;
        return true;
    }

    bool check_list(const ListCheck& check)
    {
        // A null locations message means the list is allowed on a locations query; only a ticked
        // list with no selection is refused then.
        const ListCriterion& list = form_.*check.list;
        if (list.checked) {
            if (check.locations && definition_.Type == locations_query)
                return refuse(check.locations);
            if (!list.selected)
                return refuse(check.unselected);
        }
        definition_.*check.use = list.checked ? 1 : 0;
        return true;
    }

    // Only the presence of meter text is checked here; the serial number is read later, in
    // copy_selections, where text that is not a number leaves MeterID unchanged.
    bool check_meter()
    {
        if (form_.meter) {
            if (definition_.Type == locations_query)
                return refuse("You cannot query locations by meter");
            if (!form_.meter_text)
                return refuse("You must select a meter");
        }
        definition_.UseMeter = form_.meter ? 1 : 0;
        return true;
    }

    // The boxes are ordered minimum x, maximum x, minimum y, maximum y. Every value is written
    // into the definition before the order test, so a refused window still leaves the parsed
    // values behind.
    bool check_window(const WindowBox (&boxes)[4], bool angles, const char* x_order, const char* y_order)
    {
        for (const WindowBox& box : boxes) {
            double value = 0;
            if (angles) {
                value = core::parse_angle(form_.*box.text, box.mode);
                // parse_angle signals unreadable text with core::invalid_angle rather than a flag.
                if (value == core::invalid_angle)
                    return refuse(box.message);
            } else if (!read_number(form_.*box.text, value)) {
                return refuse(box.message);
            }
            definition_.*box.value = value;
        }
        // Both comparisons are strict: a minimum easting of 100 with a maximum of 100 is refused,
        // as are equal latitudes.
        if (definition_.*boxes[0].value >= definition_.*boxes[1].value)
            return refuse(x_order);
        if (definition_.*boxes[3].value <= definition_.*boxes[2].value)
            return refuse(y_order);
        return true;
    }

    bool check_polygons()
    {
        // UsePolygons is written before the buffer is read, so it stays 1 even when the buffer or
        // the lists are refused.
        definition_.UsePolygons = form_.polygons ? 1 : 0;
        if (!form_.polygons)
            return true;
        double buffer = 0;
        if (!read_number(form_.buffer_text, buffer))
            return refuse("The polygon buffer is not valid");
        // A buffer of 0 passes; the selection then tests points against the polygons themselves.
        if (buffer < 0)
            return refuse("The polygon buffer must be non-negative");
        definition_.PolygonBuffer = buffer;
        // The lists are cleared first so numbers from an earlier run never mix with the current
        // form's. The numbers are not checked against the loaded polygons here; PolygonSelection
        // throws for a number outside 1..count.
        definition_.included.clear();
        definition_.excluded.clear();
        for (const PolygonListItem& item : form_.included)
            definition_.included.push_back(item.number);
        for (const PolygonListItem& item : form_.excluded)
            definition_.excluded.push_back(item.number);
        // One non-empty list is enough: a selection made only of excluded polygons passes this
        // check.
        if (definition_.included.empty() && definition_.excluded.empty())
            return refuse("No polygons have been selected to clip the data");
        return true;
    }

    // Runs only after every check has passed. Each selected ID is copied whether or not its list
    // is ticked, so the definition keeps the user's choice for an unticked list; an empty
    // selection leaves the ID as it was.
    void copy_selections()
    {
        const std::pair<ListCriterion QueryForm::*, int QueryDefinition::*> lists[] = {
            {&QueryForm::source, &QueryDefinition::SourceID},
            {&QueryForm::operator_name, &QueryDefinition::OperatorID},
            {&QueryForm::file, &QueryDefinition::FileID},
            {&QueryForm::country, &QueryDefinition::CountryID},
            {&QueryForm::map, &QueryDefinition::MapID},
            {&QueryForm::licence, &QueryDefinition::LicenceID},
            {&QueryForm::coordsys, &QueryDefinition::CoordID},
        };
        for (const auto& [list, id] : lists) {
            if ((form_.*list).selected)
                definition_.*id = *(form_.*list).selected;
        }
        if (form_.meter_text) {
            // The meter serial goes through read_station, so it is rounded to an integer, and text
            // that is not a number or does not fit an int leaves MeterID unchanged.
            if (const auto serial = read_station(*form_.meter_text))
                definition_.MeterID = *serial;
        }
    }

private:
    const QueryForm& form_;
    QueryDefinition& definition_;
    core::Host& host_;
};

std::string date_text(double day_number)
{
    // The double quotes make the formatted date a string literal for CDATE in the clause.
    return "\"" + core::format_general_date(day_number) + "\"";
}

// "Collected Before" a date includes the whole of that day; with a time of day, up to that
// instant.
std::string end_date_fragment(double end)
{
    // Example: an end of day 45000.0 (midnight, no time) gives ReadingTime < CDATE of day 45001,
    // taking in every reading of day 45000; an end of 45000.5 gives ReadingTime <= that noon.
    if (core::time_fraction(end) == 0.0)
        return " [D:Readings].ReadingTime < CDATE(" + date_text(end + 1.0) + ")";
    return " [D:Readings].ReadingTime <= CDATE(" + date_text(end) + ")";
}

// A date box's text: the date, and the time of day when it has one.
std::string date_box_text(double day_number)
{
    // Midnight shows as the date alone, so a date typed without a time comes back unchanged when a
    // saved query is reopened.
    const std::string date = core::format_date(day_number, "dd-mm-yyyy");
    if (core::time_fraction(day_number) == 0.0)
        return date;
    return date + " " + core::format_date(day_number, "hh:mm:ss");
}

} // namespace

// Returns 0 and fills selection_clause when every check passes; otherwise it shows one message
// through host and returns -1, leaving selection_clause untouched.
int build_query_selection(const QueryForm& form, QueryDefinition& definition, std::string& selection_clause,
                          core::Host& host)
{
    Checker checker(form, definition, host);
    if (form.report_on != locations_query && form.report_on != readings_query) {
        host.message("You must select a table to query");
        return -1;
    }
    // Type is set before any check runs, because the date, station, list and meter checks read
    // definition_.Type to refuse readings-only criteria on a locations query.
    definition.Type = form.report_on;
    const DateCheck dates[] = {
        {&QueryForm::start_date, &QueryForm::start_date_text, &QueryDefinition::UseStartDate,
         &QueryDefinition::StartDate, "You must specify a start date", "The start date is not valid"},
        {&QueryForm::end_date, &QueryForm::end_date_text, &QueryDefinition::UseEndDate, &QueryDefinition::EndDate,
         "You must specify a end date", "The end date is not valid"},
    };
    const StationCheck stations[] = {
        {&QueryForm::start_station, &QueryForm::start_station_text, &QueryDefinition::UseStartStation,
         &QueryDefinition::StartStation, "You must specify a minimum station number",
         "The minimum station is not valid"},
        {&QueryForm::end_station, &QueryForm::end_station_text, &QueryDefinition::UseEndStation,
         &QueryDefinition::EndStation, "You must specify a maximum station number", "The maximum station is not valid"},
    };
    const ListCheck readings_lists[] = {
        {&QueryForm::source, &QueryDefinition::UseSource, "You cannot query locations by source",
         "You must select a data source"},
        {&QueryForm::operator_name, &QueryDefinition::UseOperator, "You cannot query locations by operator name",
         "You must select an operator name"},
    };
    const ListCheck location_lists[] = {
        {&QueryForm::country, &QueryDefinition::UseCountry, nullptr, "You must select a country"},
        {&QueryForm::map, &QueryDefinition::UseMap, nullptr, "You must select a map sheet"},
        {&QueryForm::licence, &QueryDefinition::UseLicence, nullptr, "You must select a licence name"},
        {&QueryForm::coordsys, &QueryDefinition::UseCoord, nullptr, "You must select a coordinate system"},
    };
    const ListCheck file_list {&QueryForm::file, &QueryDefinition::UseFile, "You cannot query locations by file name",
                               "You must select a file name"};
    const WindowBox metres[4] = {
        {&QueryForm::min_east, &QueryDefinition::EastMin, "You must specify a numeric minimum easting",
         core::AngleMode::longitude},
        {&QueryForm::max_east, &QueryDefinition::EastMax, "You must specify a numeric maximum easting",
         core::AngleMode::longitude},
        {&QueryForm::min_north, &QueryDefinition::NorthMin, "You must specify a numeric minimum northing",
         core::AngleMode::latitude},
        {&QueryForm::max_north, &QueryDefinition::NorthMax, "You must specify a numeric maximum northing",
         core::AngleMode::latitude},
    };
    const WindowBox degrees[4] = {
        {&QueryForm::min_lon, &QueryDefinition::LonMin, "You must specify a numeric minimum longitude",
         core::AngleMode::longitude},
        {&QueryForm::max_lon, &QueryDefinition::LonMax, "You must specify a numeric maximum longitude",
         core::AngleMode::longitude},
        {&QueryForm::min_lat, &QueryDefinition::LatMin, "You must specify a numeric minimum latitude",
         core::AngleMode::latitude},
        {&QueryForm::max_lat, &QueryDefinition::LatMax, "You must specify a numeric maximum latitude",
         core::AngleMode::latitude},
    };

    for (const DateCheck& check : dates) {
        if (!checker.check_date(check))
            return -1;
    }
    for (const StationCheck& check : stations) {
        if (!checker.check_station(check))
            return -1;
    }
    // The order test runs only when both stations are used; equal numbers pass and select a single
    // station.
    if (definition.UseStartStation == 1 && definition.UseEndStation == 1 &&
        definition.EndStation < definition.StartStation) {
        host.message("The minimum station number cannot be larger than the maximum station number");
        return -1;
    }
    for (const ListCheck& check : readings_lists) {
        if (!checker.check_list(check))
            return -1;
    }
    // Short-circuit order: a meter refusal is shown before any file-list refusal.
    if (!checker.check_meter() || !checker.check_list(file_list))
        return -1;
    for (const ListCheck& check : location_lists) {
        if (!checker.check_list(check))
            return -1;
    }
    // The window is checked only when ticked, and UseLimits is written only after the check has
    // passed; an unticked window leaves the easting and northing fields as they were.
    if (form.limits &&
        !checker.check_window(metres, false, "The maximum easting must be larger than the minimum",
                              "The maximum northing must be larger than the minimum"))
        return -1;
    definition.UseLimits = form.limits ? 1 : 0;
    if (form.geo_limits &&
        !checker.check_window(degrees, true, "The maximum longitude must be larger than the minimum",
                              "The maximum latitude must be larger than the minimum"))
        return -1;
    definition.UseGeoLimits = form.geo_limits ? 1 : 0;
    if (!checker.check_polygons())
        return -1;
    // Selections are copied last, after every check has passed, so a refused form never reaches
    // this step.
    checker.copy_selections();
    selection_clause = build_selection_clause(definition);
    return 0;
}

std::string build_selection_clause(const QueryDefinition& definition)
{
    // Readings queries join the readings to their locations, so criteria on either table can
    // apply; a locations query reads the location table alone.
    const bool readings = definition.Type == readings_query;
    std::string clause = readings ? " FROM [D:Readings] INNER JOIN [D:Location] ON [D:Readings].LocationID = "
                                    "[D:Location].LocationID "
                                  : " FROM [D:Location] ";
    std::string conjunction = "WHERE";
    // The coordinate system, when used, is always the first condition, so it is the only one that
    // can open with WHERE directly; every later fragment is joined by the current conjunction.
    if (definition.UseCoord == 1) {
        clause += "WHERE [D:Location].CoordinateSystem = " + core::integer_text(definition.CoordID) + " ";
        conjunction = "AND";
    }
    const auto integer = [](int value) { return core::integer_text(value); };
    struct Criterion
    {
        bool on;
        bool readings_only;
        std::string fragment;
    };
    // Every readings-table criterion is skipped for a locations query: its table is not in
    // the FROM part.
    const Criterion criteria[] = {
        {definition.UseStartDate == 1, true,
         " [D:Readings].ReadingTime >= CDATE(" + date_text(definition.StartDate) + ")"},
        {definition.UseEndDate == 1, true, end_date_fragment(definition.EndDate)},
        {definition.UseStartStation == 1, true, " [D:Readings].StationNumber >= " + integer(definition.StartStation)},
        {definition.UseEndStation == 1, true, " [D:Readings].StationNumber <= " + integer(definition.EndStation)},
        {definition.UseSource == 1, true, " [D:Readings].Source = " + integer(definition.SourceID)},
        {definition.UseCountry == 1, false, " [D:Location].Country = " + integer(definition.CountryID)},
        {definition.UseMap == 1, false, " [D:Location].Map = " + integer(definition.MapID)},
        {definition.UseOperator == 1, true, " [D:Readings].Operator = " + integer(definition.OperatorID)},
        {definition.UseMeter == 1, true,
         " [D:Readings].MeterID = ANY ( SELECT ID FROM [M:Valid] WHERE SerialNo = " + integer(definition.MeterID) +
             ")"},
        {definition.UseFile == 1, true, " [D:Readings].FileNameID = " + integer(definition.FileID)},
        {definition.UseLicence == 1, false, " [D:Location].LicenceID = " + integer(definition.LicenceID)},
    };
    for (const Criterion& criterion : criteria) {
        // The readings_only flag drops readings criteria from a locations query, even when a saved
        // definition still has their use flags set to 1.
        if (!criterion.on || (criterion.readings_only && !readings))
            continue;
        clause += conjunction + criterion.fragment + " ";
        conjunction = "AND";
    }
    // The limits at the full precision of what was typed or filled in: any rounding would move
    // the window's edge past stations on it.
    const auto exact = [](double value) { return core::exact_number(value); };
    // The metre window takes precedence: when both UseLimits and UseGeoLimits are 1, only the
    // easting and northing bounds enter the clause. Both windows include their edges.
    if (definition.UseLimits == 1) {
        clause += conjunction + " [D:Location].easting >= " + exact(definition.EastMin) +
            " AND [D:Location].easting <= " + exact(definition.EastMax) +
            " AND [D:Location].northing >= " + exact(definition.NorthMin) +
            " AND [D:Location].northing <= " + exact(definition.NorthMax) + " ";
    } else if (definition.UseGeoLimits == 1) {
        clause += conjunction + " [D:Location].Longitude >= " + exact(definition.LonMin) +
            " AND [D:Location].Longitude <= " + exact(definition.LonMax) +
            " AND [D:Location].Latitude >= " + exact(definition.LatMin) +
            " AND [D:Location].Latitude <= " + exact(definition.LatMax) + " ";
    }
    return clause;
}

// Rebuilds the form from a stored definition. Texts are filled only for ticked boxes, so unticked
// boxes keep their default text, while the range and buffer boxes are always filled.
QueryForm form_from_definition(const QueryDefinition& definition, const polygons::LoadedPolygons& loaded)
{
    QueryForm form;
    form.report_on = definition.Type;
    form.start_date = definition.UseStartDate == 1;
    if (form.start_date)
        form.start_date_text = date_box_text(definition.StartDate);
    form.end_date = definition.UseEndDate == 1;
    if (form.end_date)
        form.end_date_text = date_box_text(definition.EndDate);
    form.start_station = definition.UseStartStation == 1;
    if (form.start_station)
        form.start_station_text = core::integer_text(definition.StartStation);
    form.end_station = definition.UseEndStation == 1;
    if (form.end_station)
        form.end_station_text = core::integer_text(definition.EndStation);
    const std::tuple<ListCriterion QueryForm::*, int QueryDefinition::*, int QueryDefinition::*> lists[] = {
        {&QueryForm::source, &QueryDefinition::UseSource, &QueryDefinition::SourceID},
        {&QueryForm::operator_name, &QueryDefinition::UseOperator, &QueryDefinition::OperatorID},
        {&QueryForm::file, &QueryDefinition::UseFile, &QueryDefinition::FileID},
        {&QueryForm::country, &QueryDefinition::UseCountry, &QueryDefinition::CountryID},
        {&QueryForm::map, &QueryDefinition::UseMap, &QueryDefinition::MapID},
        {&QueryForm::licence, &QueryDefinition::UseLicence, &QueryDefinition::LicenceID},
        {&QueryForm::coordsys, &QueryDefinition::UseCoord, &QueryDefinition::CoordID},
    };
    // Checked mirrors the use flag, and the selection is restored only for a used list, so an
    // unused list opens with nothing selected.
    for (const auto& [list, use, id] : lists) {
        (form.*list).checked = definition.*use == 1;
        if (definition.*use == 1)
            (form.*list).selected = definition.*id;
    }
    form.meter = definition.UseMeter == 1;
    if (form.meter)
        form.meter_text = core::integer_text(definition.MeterID);
    form.limits = definition.UseLimits == 1;
    // The boxes round to two decimals for eastings and one for northings, unlike the clause, which
    // uses full precision.
    form.min_east = core::format_number(definition.EastMin, "0.00");
    form.max_east = core::format_number(definition.EastMax, "0.00");
    form.min_north = core::format_number(definition.NorthMin, "0.0");
    form.max_north = core::format_number(definition.NorthMax, "0.0");
    form.geo_limits = definition.UseGeoLimits == 1;
    form.min_lon = core::format_angle(definition.LonMin, core::AngleMode::longitude);
    form.max_lon = core::format_angle(definition.LonMax, core::AngleMode::longitude);
    form.min_lat = core::format_angle(definition.LatMin, core::AngleMode::latitude);
    form.max_lat = core::format_angle(definition.LatMax, core::AngleMode::latitude);
    form.buffer_text = core::general_number(definition.PolygonBuffer);
    form.polygons = definition.UsePolygons == 1;
    if (form.polygons) {
        // A number outside 1..count (a polygon no longer loaded) yields nothing, and that entry is
        // dropped from the form.
        const auto item = [&loaded](int number) -> std::optional<PolygonListItem> {
            if (number < 1 || number > loaded.count())
                return std::nullopt;
            return PolygonListItem {loaded.polygons[static_cast<size_t>(number - 1)].name, number};
        };
        // Excluded items are built first, so that the loop over included numbers below can compare
        // against them.
        for (int number : definition.excluded) {
            if (auto excluded = item(number))
                form.excluded.push_back(*excluded);
        }
        for (int number : definition.included) {
            const auto included = item(number);
            if (!included)
                continue;
            bool also_excluded = false;
            // Names are compared with ==, so case matters here, unlike number_of. An included
            // polygon whose name is also excluded is left out of the included list.
            for (const PolygonListItem& excluded : form.excluded)
                also_excluded = also_excluded || excluded.name == included->name;
            if (!also_excluded)
                form.included.push_back(*included);
        }
    }
    return form;
}

namespace {

// MIN and MAX of a statement whose result has the fields MIN and MAX; empty when there is no
// row, a null value stays empty.
std::pair<std::optional<double>, std::optional<double>> min_max(db::Database& database, const std::string& sql,
                                                                bool dates)
{
    // Only the first row is read; an aggregate query returns just one.
    auto rows = database.open_recordset(sql, db::RecordsetType::snapshot);
    std::pair<std::optional<double>, std::optional<double>> result;
    if (!rows->eof()) {
        const db::Value low = rows->value("MIN");
        const db::Value high = rows->value("MAX");
        if (!low.is_null())
            result.first = dates ? low.as_date() : low.as_double();
        if (!high.is_null())
            result.second = dates ? high.as_date() : high.as_double();
    }
    rows->close();
    return result;
}

void reset_dates(db::Database& database, int index, QueryForm& form)
{
    // Index 0 fills only the start box, 1 only the end box, and -1 both. A null MIN or MAX (no
    // readings) leaves the box text as it was.
    const auto [low, high] =
        min_max(database, "SELECT MIN(ReadingTime) AS MIN,Max(ReadingTime) AS MAX FROM [D:Readings]", true);
    if ((index == 0 || index == -1) && low)
        form.start_date_text = core::format_date(*low, "Short Date");
    if ((index == 1 || index == -1) && high)
        form.end_date_text = core::format_date(*high, "Short Date");
}

void reset_stations(db::Database& database, int index, QueryForm& form)
{
    // Index 2 is the minimum box, 3 the maximum box, and -2 both.
    const bool low = index == 2 || index == -2;
    const bool high = index == 3 || index == -2;
    // The boxes are cleared before the query, so they stay empty when no station qualifies, or
    // when the query throws.
    if (low)
        form.start_station_text.clear();
    if (high)
        form.end_station_text.clear();
    auto rows =
        database.open_recordset("SELECT Count(StationNumber) AS Num,Min(StationNumber) AS Min,MAx(StationNumber) "
                                "AS Max FROM [D:Readings] WHERE StationNumber>0 AND StationNumBer <> 9999",
                                db::RecordsetType::snapshot);
    // Stations numbered 0 or below and 9999 are left out of the range; Num guards the Min and Max
    // of an empty set.
    if (!rows->eof() && rows->value("Num").as_double() > 0) {
        if (low)
            form.start_station_text = core::number_text(rows->value("Min").as_double());
        if (high)
            form.end_station_text = core::number_text(rows->value("Max").as_double());
    }
    rows->close();
}

// A range box's text for a limit: the value as the box shows it (thousandths of a second, or
// hundredths of a metre), one shown unit further out where the rounding would leave the value
// outside the range, so that the filled-in range holds every location.
std::string limit_text(double value, bool geographic, core::AngleMode mode, bool upper)
{
    const auto shown = [&](double limit) {
        return geographic ? core::format_angle(limit, mode) : core::format_number(limit, "0.00");
    };
    const auto read = [&](const std::string& text) {
        double limit = 0.0;
        if (geographic)
            return core::parse_angle(text, mode);
        // Text that cannot be read back yields the value itself, so the comparison passes and the
        // text is kept.
        return core::parse_number(text, limit) ? limit : value;
    };
    const std::string text = shown(value);
    // Example, metres: an upper limit of 12.344 shows as "12.34", which reads back below it, so
    // 12.354 is shown instead, as "12.35"; a lower limit of 12.346 shows as "12.35", which is
    // above it, so 12.336 is shown, as "12.34".
    const double back = read(text);
    if (upper ? back >= value : back <= value)
        return text;
    // For angles, one shown unit is a thousandth of an arc second, expressed in degrees.
    const double unit = geographic ? 0.001 / 3600.0 : 0.01;
    return shown(upper ? value + unit : value - unit);
}

void reset_window(db::Database& database, QueryForm& form, bool geographic)
{
    const char* x_field = geographic ? "Longitude" : "Easting";
    const char* y_field = geographic ? "Latitude" : "Northing";
    const auto text = [geographic](double value, core::AngleMode mode, bool upper) {
        return limit_text(value, geographic, mode, upper);
    };
    // Both queries run before any box is written, so a database error leaves all four boxes
    // unchanged.
    const auto [x_low, x_high] =
        min_max(database,
                std::string("SELECT MIN(") + x_field + ") AS MIN,Max(" + x_field + ") AS MAX FROM [D:Location]", false);
    const auto [y_low, y_high] =
        min_max(database,
                std::string("SELECT MIN(") + y_field + ") AS MIN,Max(" + y_field + ") AS MAX FROM [D:Location]", false);
    std::string* boxes[] = {geographic ? &form.min_lon : &form.min_east, geographic ? &form.max_lon : &form.max_east,
                            geographic ? &form.min_lat : &form.min_north, geographic ? &form.max_lat : &form.max_north};
    const std::optional<double> values[] = {x_low, x_high, y_low, y_high};
    // The boxes and values share one order: minimum and maximum x, then minimum and maximum y. Odd
    // indexes are the maxima, rounded outward upward, and the first two are longitudes for
    // parse_angle.
    for (int i = 0; i < 4; ++i) {
        if (values[i])
            *boxes[i] = text(*values[i], i < 2 ? core::AngleMode::longitude : core::AngleMode::latitude, i % 2 == 1);
    }
}

} // namespace

int reset_limits(db::Database& database, int index, QueryForm& form, core::Host& host)
{
    try {
        // Indexes 0, 1 and -1 are dates; 2, 3 and -2 are stations; 4 is the easting and northing
        // window; 5 is the longitude and latitude window. Any other index changes nothing and
        // returns 0.
        if (index == 0 || index == 1 || index == -1)
            reset_dates(database, index, form);
        else if (index == 2 || index == 3 || index == -2)
            reset_stations(database, index, form);
        else if (index == 4 || index == 5)
            reset_window(database, form, index == 5);
        return 0;
    } catch (const db::Error& error) {
        host.message("An error occurred while reading the limits of the data: " + error.description());
        return -1;
    }
}

// Looks each listed name up again in the loaded polygons and replaces the list with the surviving
// items in their original order, now carrying their current numbers. The names not found are
// returned so they can be reported.
std::vector<std::string> renumber_polygon_list(std::vector<PolygonListItem>& list,
                                               const polygons::LoadedPolygons& loaded)
{
    std::vector<std::string> dropped;
    std::vector<PolygonListItem> kept;
    for (PolygonListItem& item : list) {
        const int number = loaded.number_of(item.name);
        // number_of returns 0 for a name with no loaded polygon; names compare without regard to
        // ASCII case, so a polygon whose name changed only in case is kept.
        if (number == 0) {
            dropped.push_back(item.name);
            continue;
        }
        kept.push_back({item.name, number});
    }
    list = std::move(kept);
    return dropped;
}

} // namespace query
