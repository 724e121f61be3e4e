// Creates the demo survey database at the path given, for the README's run command; an
// existing file is left as it is.
#include "demo_import_files.h"
#include "demo_survey.h"

#include <filesystem>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: make_demo_database FILE.mdb\n";
        return 2;
    }
    const std::string path = argv[1];
    if (std::filesystem::exists(path)) {
        std::cout << "Demo database already exists: " << path << "\n";
        return 0;
    }
    const std::string building = path + ".building";
    try {
        std::filesystem::remove(building);
        gx::Connection tables;
        tables.start(gx::user_csv_folder());
        build_demo_survey(building, tables);
        add_demo_import_files(building, std::filesystem::absolute(path).parent_path().string());
        std::filesystem::rename(building, path);
    } catch (const std::exception& error) {
        std::filesystem::remove(building);
        std::cerr << "Could not create the demo database: " << error.what() << "\n";
        return 1;
    }
    std::cout << "Created demo database: " << path << "\n";
    return 0;
}
