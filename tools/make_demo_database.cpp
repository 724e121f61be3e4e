// Creates the demo survey database at the path given, and the demo field database at the second
// path when one is given, for the README's run command; an existing file is left as it is.
#include "demo_import_files.h"
#include "demo_survey.h"
#include "geodesy/connection.h"

#include <filesystem>
#include <iostream>

namespace {

int make(const std::string& path, void (*build)(const std::string&, geodesy::Connection&), const char* what)
{
    if (std::filesystem::exists(path)) {
        std::cout << what << " already exists: " << path << "\n";
        return 0;
    }
    const std::string building = path + ".building";
    try {
        std::filesystem::remove(building);
        geodesy::Connection tables;
        tables.start(geodesy::user_csv_folder());
        build(building, tables);
        std::filesystem::rename(building, path);
    } catch (const std::exception& error) {
        std::filesystem::remove(building);
        std::cerr << "Could not create the " << what << ": " << error.what() << "\n";
        return 1;
    }
    std::cout << "Created " << what << ": " << path << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::cerr << "usage: make_demo_database FILE.mdb [FIELD.mdb]\n";
        return 2;
    }
    if (argc == 3) {
        const int result = make(argv[2], build_demo_field_database, "demo field database");
        if (result != 0)
            return result;
    }
    // The survey gets the files a user can try the text import with beside it.
    const auto survey_with_import_files = [](const std::string& building, geodesy::Connection& tables) {
        build_demo_survey(building, tables);
        add_demo_import_files(building, std::filesystem::absolute(building).parent_path().string());
    };
    return make(argv[1], survey_with_import_files, "demo database");
}
