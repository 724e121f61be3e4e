// The demo's XYZ file: one station per kilometre over the demo area in MGA zone 54, with the
// elevation and the Bouguer anomaly of the demo field.
#include "demo_import_files.h"

#include "db/engine/database.h"
#include "demo_survey.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

// South-west corner of the station grid in MGA zone 54 metres; 21 stations at 1000 m spacing reach
// easting 762000 and northing 5855000.
constexpr double grid_west = 742000.0;
constexpr double grid_south = 5835000.0;

double grid_elevation(double easting, double northing)
{
    // Uses the same terrain formula as elevation_at in the survey, so imported stations lie on the
    // demo surface; at (740000, 5830000) it gives 420 + 0 + 20 = 440 m.
    return 420 + 35 * std::sin((easting - 740000) / 6000) + 20 * std::cos((northing - 5830000) / 9000);
}

} // namespace

void add_demo_import_files(const std::string& database_path, const std::string& folder)
{
    {
        // Runs in its own scope so the database is closed before the file is written.
        auto database = db::Database::open(database_path);
        database->execute("INSERT INTO [D:BaseStations] (BSName) VALUES ('Unknown')");
        database->close();
    }
    const std::filesystem::path path = std::filesystem::path(folder) / demo_xyz_file_name;
    std::ofstream out(path, std::ios::binary);
    out << "/ STATION EASTING NORTHING ELEV BOUGUER\n";
    out << "! Regional stations of the demo area, MGA zone 54 (GDA94), Bouguer anomaly in mGal at 2.67 t/m3\n";
    char line[128];
    // Stations are numbered row by row from 5001, so row r, column c is 5001 + 21r + c, and the
    // last one is 5441.
    int station = 5001;
    for (int row = 0; row < demo_grid_side; ++row) {
        for (int column = 0; column < demo_grid_side; ++column, ++station) {
            const double easting = grid_west + column * demo_grid_spacing;
            const double northing = grid_south + row * demo_grid_spacing;
            std::snprintf(line, sizeof line, "%d %.1f %.1f %.2f %.3f\n", station, easting, northing,
                          grid_elevation(easting, northing), demo_anomaly(easting, northing));
            out << line;
        }
    }
    // Closing before the stream is tested lets one check catch a failed open, a failed write or a
    // failed final flush.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}
