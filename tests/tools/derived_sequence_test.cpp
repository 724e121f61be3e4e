// Derived values stay true whatever ran last: from the demo survey with a few missing inputs
// planted, a seeded random sequence of what a user does (imports and reloads, corrections,
// uploads, edits in the editors, reductions, each recalculation, deletions), and after every
// step the derived-value check finds nothing. QUORAVEL_SEQUENCE_STEPS and QUORAVEL_SEQUENCE_SEEDS
// set the length and the number of seeds (a short run by default; the long one under its own
// label); a failing seed prints the steps that led to it.
#include "core/clock.h"
#include "core/dates.h"
#include "db/engine/query.h"
#include "db/engine/recordset.h"
#include "db/open_database.h"
#include "demo_import_files.h"
#include "demo_survey.h"
#include "derived/bouguer.h"
#include "derived/derived_check.h"
#include "derived/geographic_coordinates.h"
#include "derived/repeats.h"
#include "editors/base_stations.h"
#include "editors/file_parameters.h"
#include "editors/record_editors.h"
#include "editors/record_follow_up.h"
#include "field/field.h"
#include "import/import.h"
#include "reduction/reduction.h"
#include "support/fake_shell.h"
#include "support/reference_tables.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sstream>

namespace {

int setting(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::atoi(value) : fallback;
}

// A user who answers yes to every question but the one that would empty the field database,
// and keeps what the program says.
class SequenceHost : public core::NullHost
{
public:
    void message(std::string_view text) override { messages.emplace_back(text); }
    bool ask_yes_no(std::string_view text, std::string_view) override { return text != field::delete_question; }
    core::Answer ask_yes_no_cancel(std::string_view) override { return core::Answer::yes; }
    std::optional<int> choose_item(std::string_view, std::string_view, const std::vector<std::string>&,
                                   int current) override
    {
        return current;
    }
    std::vector<std::string> messages;
};

struct GridColumns : import::XyzColumnDialog
{
    void choose_columns(const std::string&, import::XyzKind kind, import::XyzMapping& mapping) override
    {
        using V = import::XyzVariable;
        mapping = import::XyzMapping {};
        mapping.names_line = 1;
        mapping.first_data_line = kind == import::XyzKind::xyz_data ? 3 : 2;
        mapping.bouguer_density = 2.67;
        mapping.cancelled = false;
        if (kind == import::XyzKind::xyz_data) {
            for (const auto& [variable, column] :
                 {std::pair {V::station, 1}, std::pair {V::easting, 2}, std::pair {V::northing, 3},
                  std::pair {V::elevation, 4}, std::pair {V::bouguer, 5}})
                mapping.column(variable) = column;
        } else {
            for (const auto& [variable, column] : {std::pair {V::station, 1}, std::pair {V::near_zone, 2},
                                                   std::pair {V::far_zone, 3}, std::pair {V::levelling_factor, 4}})
                mapping.column(variable) = column;
        }
    }
};

class Sequence
{
public:
    explicit Sequence(unsigned seed) : random_(seed)
    {
        build_demo_survey(survey_path_, tables_.connection);
        add_demo_import_files(survey_path_, folder());
        build_demo_field_database(field_path_, tables_.connection);
        grid_ = read(folder() + "/" + demo_xyz_file_name);
        plant_missing_inputs();
        db::open_database_file(session_, host_, shell_, db::OpenMode::survey, survey_path_);
        field::connect_field_database(link_, session_, tables_.connection);
        db::open_database_file(session_, host_, shell_, db::OpenMode::field, field_path_);
    }
    ~Sequence()
    {
        field::close_brackfell(link_, session_);
        db::close_gravity_database(session_);
    }

    bool opened() const { return session_.database_open && session_.field_database_open; }

    // One step chosen at random; its description.
    std::string step()
    {
        using Step = std::string (Sequence::*)();
        static const Step steps[] = {
            &Sequence::reduce_one,    &Sequence::reduce_all,         &Sequence::recalculate, &Sequence::import_grid,
            &Sequence::reload_grid,   &Sequence::import_corrections, &Sequence::upload,      &Sequence::edit_reading,
            &Sequence::edit_location, &Sequence::edit_base,          &Sequence::edit_file,   &Sequence::delete_file,
        };
        host_.messages.clear();
        return (this->*steps[pick(std::size(steps))])();
    }

    derived::DerivedCheck check() { return derived::check_derived_values(database(), tables_.connection, host_); }

private:
    db::Database& database() { return *session_.database; }
    std::string folder() const { return tables_.folder.path().string(); }
    size_t pick(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random_); }
    double uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(random_); }

    static std::string read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Missing inputs of every kind the derived values meet: a location elevation, a meter
    // height, a reading time and a grid easting.
    void plant_missing_inputs()
    {
        auto database = db::Database::open(survey_path_);
        database->execute("UPDATE [D:Location] SET Elevation = -99999 WHERE LocationID = (SELECT LocationID FROM "
                          "[D:Readings] WHERE ReadingID = 5)");
        database->execute("UPDATE [D:Readings] SET MeterHeight = -99999 WHERE ReadingID = 40");
        database->execute("UPDATE [D:Readings] SET ReadingTime = NULL WHERE ReadingID = 150");
        database->execute("UPDATE [D:Location] SET Easting = NULL WHERE LocationID = (SELECT LocationID FROM "
                          "[D:Readings] WHERE ReadingID = 250)");
    }

    std::vector<std::pair<int, std::string>> files(bool reducible_only)
    {
        std::vector<std::pair<int, std::string>> found;
        db::Query rows(database(), "SELECT ID, FileName FROM [D:SourceFiles] ORDER BY ID");
        while (rows.next()) {
            const std::string name = rows.value(1).as_text();
            if (!reducible_only || name.find('.') == std::string::npos)
                found.emplace_back(static_cast<int>(rows.integer(0)), name);
        }
        return found;
    }

    std::vector<std::int64_t> ids(const std::string& sql)
    {
        std::vector<std::int64_t> found;
        db::Query rows(database(), sql);
        while (rows.next())
            found.push_back(rows.integer(0));
        return found;
    }

    reduction::ReductionContext reduction_context() { return {session_, tables_.connection, host_, {}, 1}; }

    std::string reduce_one()
    {
        const auto reducible = files(true);
        if (reducible.empty())
            return "reduce: no file";
        const auto& [id, name] = reducible[pick(reducible.size())];
        auto context = reduction_context();
        reduction::reduce_data_file(context, name);
        return "reduce " + name;
    }

    std::string reduce_all()
    {
        auto context = reduction_context();
        reduction::reduce_all_files(context);
        return "reduce all";
    }

    std::string recalculate()
    {
        using Routine = int (*)(db::Session&, core::Host&);
        static const std::pair<Routine, const char*> routines[] = {
            {derived::recalc_raw_bouguer, "raw Bouguer"},
            {derived::recalc_levelled_bouguer, "levelled Bouguer"},
            {derived::recalc_averaged_bouguer, "averaged Bouguer"},
            {derived::recalc_complete_bouguer, "complete Bouguer"},
            {derived::recalc_repeats_and_duplicates, "repeats"},
            {nullptr, "geographic coordinates"},
        };
        const auto& [routine, name] = routines[pick(std::size(routines))];
        if (routine != nullptr)
            routine(session_, host_);
        else
            derived::recalc_geographic_coordinates(session_, tables_.connection, host_);
        return std::string("recalc ") + name;
    }

    void run_import(import::XyzKind kind, const std::string& name)
    {
        import::TextImportLog log;
        core::FixedClock clock(core::make_day_number({2024, 4, 2}, {9, 0, 0, 0}));
        import::ImportContext context {session_, tables_.connection, host_, log, clock};
        import::ImportSelections selections {1, 1, 1, 1, 1};
        GridColumns columns;
        import::import_xyz_data(context, kind, selections, 2024, {folder(), { name }}, columns);
    }

    std::string import_grid()
    {
        std::ofstream(folder() + "/" + demo_xyz_file_name, std::ios::binary) << grid_;
        run_import(import::XyzKind::xyz_data, demo_xyz_file_name);
        return "import grid";
    }

    // The grid again, with the elevation of one station corrected, replacing its readings.
    std::string reload_grid()
    {
        const int station = 5001 + static_cast<int>(pick(441));
        const double elevation = uniform(300, 600);
        std::string text = grid_;
        const auto at = text.find("\n" + std::to_string(station) + " ");
        const auto start = text.find(' ', text.find(' ', text.find(' ', at + 1) + 1) + 1) + 1;
        text.replace(start, text.find(' ', start) - start, std::to_string(elevation));
        std::ofstream(folder() + "/" + demo_xyz_file_name, std::ios::binary) << text;
        run_import(import::XyzKind::xyz_data, demo_xyz_file_name);
        return "reload grid, station " + std::to_string(station) + " at " + std::to_string(elevation);
    }

    // Terrain corrections and a levelling factor for a few stations, some shared with the demo
    // files' station numbers.
    std::string import_corrections()
    {
        std::ofstream file(folder() + "/corrections.txt", std::ios::binary);
        file << "STATION NEAR FAR LEVEL\n";
        std::string stations;
        for (int i = 0; i < 4; ++i) {
            const int station = pick(2) == 0 ? 5001 + static_cast<int>(pick(441)) : 1 + static_cast<int>(pick(40));
            file << station << ' ' << uniform(0, 0.5) << ' ' << uniform(0, 1) << ' ' << uniform(-1, 1) << '\n';
            stations += " " + std::to_string(station);
        }
        file.close();
        run_import(import::XyzKind::gravity_corrections, "corrections.txt");
        return "corrections for" + stations;
    }

    std::string upload()
    {
        field::TextUploadView view;
        core::FixedClock clock(core::make_day_number({2024, 4, 2}, {9, 0, 0, 0}));
        field::FieldContext context {
            session_, link_, tables_.connection, host_, view, clock, field::field_file_names(*link_.database), {}, 1};
        if (field::validate_brackfell(context) == 0)
            field::upload_brackfell(context);
        return "upload";
    }

    // One field of one reading typed into the readings editor, which then closes.
    std::string write_in_editor(std::int64_t reading, const char* field, const db::Value& value)
    {
        auto rows = database().open_recordset(editors::reading_source(reading));
        if (rows->eof())
            return "";
        editors::RecordEdits edits;
        rows->edit();
        rows->set_value(field, value);
        rows->update();
        editors::note_row_written(database(), *rows, {rows->field_index(field)}, host_, edits);
        rows.reset();
        editors::finish_record_edits(session_, host_, edits, false);
        return std::to_string(reading);
    }

    std::string edit_reading()
    {
        const auto readings = ids("SELECT ReadingID FROM [D:Readings]");
        if (readings.empty())
            return "edit reading: none";
        const std::int64_t reading = readings[pick(readings.size())];
        const std::pair<const char*, double> edits[] = {
            {"[D:Readings].BouguerDensity", uniform(2.0, 3.0)},
            {"AbsG", 979900 + uniform(0, 100)},
            {"LevellingFactor", uniform(-1, 1)},
            {"Use", pick(2) == 0 ? 0.0 : 1.0},
        };
        const auto& [field, value] = edits[pick(std::size(edits))];
        const db::Value typed = std::string(field) == "Use" ? db::Value(value != 0) : db::Value(value);
        return "edit reading " + write_in_editor(reading, field, typed) + " " + field;
    }

    std::string edit_location()
    {
        const auto readings = ids("SELECT ReadingID FROM [D:Readings]");
        if (readings.empty())
            return "edit location: none";
        const std::int64_t reading = readings[pick(readings.size())];
        const bool missing = pick(5) == 0;
        return "edit location of reading " +
            write_in_editor(reading, "[D:Location].Elevation", db::Value(missing ? -99999.0 : uniform(300, 600))) +
            (missing ? " elevation -99999" : " elevation");
    }

    std::string edit_base()
    {
        editors::LoadedStation loaded;
        editors::load_base_station(session_, host_, 1, loaded);
        editors::ShownStation shown = editors::shown_station(loaded);
        if (loaded.absolute_gravity)
            shown.absolute_gravity = std::to_string(*loaded.absolute_gravity + uniform(-1, 1));
        auto context = reduction_context();
        editors::save_basestation_record(context, editors::SaveKind::current, loaded, shown);
        return "edit base station gravity " + shown.absolute_gravity;
    }

    std::string edit_file()
    {
        const auto all = files(false);
        if (all.empty())
            return "edit file: none";
        const auto& [id, name] = all[pick(all.size())];
        editors::LoadedFile loaded;
        editors::load_file_parameters(session_, host_, id, loaded);
        const std::string factor = std::to_string(uniform(-1, 1));
        auto context = reduction_context();
        editors::save_file_record(context, loaded, {loaded.ids, factor});
        return "edit file " + name + " levelling factor " + factor;
    }

    std::string delete_file()
    {
        const auto all = files(false);
        if (all.size() <= 1 || pick(3) != 0) // deletions are rarer than the rest
            return "delete: skipped";
        const auto& [id, name] = all[pick(all.size())];
        editors::LoadedFile loaded;
        editors::load_file_parameters(session_, host_, id, loaded);
        auto context = reduction_context();
        editors::delete_file_data(context, loaded);
        return "delete " + name;
    }

    std::mt19937 random_;
    testing_support::ReferenceTables tables_;
    std::string survey_path_ = tables_.folder.file("Demo.mdb");
    std::string field_path_ = tables_.folder.file("DemoField.mdb");
    std::string grid_;
    SequenceHost host_;
    testing_support::FakeShell shell_;
    db::Session session_;
    field::FieldLink link_;
};

TEST(DerivedSequence, EveryStepLeavesEveryDerivedValueTrue)
{
    const int steps = setting("QUORAVEL_SEQUENCE_STEPS", 150);
    const int seeds = setting("QUORAVEL_SEQUENCE_SEEDS", 2);
    for (int seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Sequence sequence(static_cast<unsigned>(seed));
        ASSERT_TRUE(sequence.opened());
        const derived::DerivedCheck start = sequence.check();
        ASSERT_TRUE(start.consistent()) << derived::describe(start);
        std::string done;
        for (int step = 1; step <= steps; ++step) {
            done += std::to_string(step) + ". " + sequence.step() + "\n";
            const derived::DerivedCheck check = sequence.check();
            ASSERT_TRUE(check.consistent()) << "seed " << seed << ", after the steps\n"
                                            << done << derived::describe(check);
        }
        if (std::getenv("QUORAVEL_SEQUENCE_SHOW") != nullptr)
            std::printf("%s", done.c_str());
    }
}

} // namespace
