# Layering rules of the source tree, run by ctest with -DSOURCE_DIR=<top of the tree>:
#  - every folder of src/ has a README.md and a row in the table of folders below, and a row
#    names only folders of the rows before it;
#  - a file includes the program's headers only from its own folder and the folders its row
#    names, so that every arrow points down a floor and no two folders use each other;
#  - each outside library is called from its one module (Qt only in src/app, SQLite only in
#    the database engine, PROJ, muParser, GEOS and libmdb each in one file).

cmake_minimum_required(VERSION 3.25)

# Floors from the bottom up; a folder may include the folders its row names.
set(lower_libraries "core db/engine db gravity geodesy channels derived reduction convert polygons import query statistics output field editors")
set(app_parts "${lower_libraries} app/parts")
set(folder_rows
    "core|"
    "db/engine|core"
    "db|core db/engine"
    "gravity|core"
    "geodesy|core db/engine"
    "channels|core db/engine"
    "derived|core db db/engine gravity geodesy"
    "reduction|core db db/engine gravity geodesy channels derived"
    "convert|core db db/engine"
    "polygons|core db db/engine geodesy"
    "import|core db db/engine gravity geodesy derived"
    "query|core db db/engine geodesy polygons"
    "statistics|core db db/engine polygons"
    "output|core db db/engine channels geodesy polygons query"
    "field|core db db/engine gravity geodesy channels reduction derived import"
    "editors|core db db/engine gravity geodesy channels reduction derived"
    "cli|${lower_libraries}"
    "app/parts|${lower_libraries}"
    "app/screens|${app_parts}"
    "app/editors|${app_parts}"
    "app/help|${app_parts}"
    "app/dialogs|${app_parts} app/screens app/editors"
    "app/window|${app_parts} app/screens app/editors app/help app/dialogs"
    "app|${app_parts} app/window app/help"
    "app/screenshots|${app_parts} app/screens app/editors app/help app/dialogs app/window"
)

# Outside libraries: what marks their use, the files allowed to use them, and the rule's name.
set(library_rules
    "#include <Q~^src/app/~includes Qt outside src/app"
    "sqlite3_[a-z_]+\\(~^src/db/engine/~calls SQLite outside src/db/engine"
    "#include <sqlite3.h>~^src/db/engine/~includes sqlite3.h outside src/db/engine"
    "(^|[^A-Za-z0-9_])proj_[a-z_0-9]+ *\\(~^src/geodesy/(projection\\.cpp|proj_handles\\.h)$~calls PROJ outside the projection module (src/geodesy/projection.cpp)"
    "#include <proj\\.h>~^src/geodesy/proj_handles\\.h$~includes proj.h outside src/geodesy/proj_handles.h"
    "#include <muParser~^src/channels/expression\\.cpp$~includes muParser outside the expression module (src/channels/expression.cpp)"
    "#include <geos_c\\.h>~^src/polygons/polygon_test\\.cpp$~includes geos_c.h outside the polygon test module (src/polygons/polygon_test.cpp)"
    "GEOS[A-Za-z_]*_r *\\(~^src/polygons/polygon_test\\.cpp$~calls GEOS outside the polygon test module (src/polygons/polygon_test.cpp)"
    "#include <mdbtools\\.h>~^src/convert/mdb_source\\.cpp$~includes libmdb outside the Access file reader (src/convert/mdb_source.cpp)"
)
# The program's widget-free modules stay testable without Qt.
set(widget_free_files "^src/app/(window/preferences|help/system_info|help/program_version)\\.")

set(problems "")
set(known_folders "")
foreach(row IN LISTS folder_rows)
    string(REPLACE "|" ";" parts "${row}")
    list(GET parts 0 folder)
    list(GET parts 1 uses)
    string(REPLACE " " ";" uses "${uses}")
    # A row names only folders of the rows before it: the floors stay a stack, with no circle.
    foreach(used IN LISTS uses)
        if(NOT used IN_LIST known_folders)
            string(APPEND problems "the row of src/${folder} names ${used}, which is not on a floor below it\n")
        endif()
    endforeach()
    string(REPLACE "/" "_" key "${folder}")
    set(allowed_${key} "${uses}") # quoted: the bottom floor's empty list must stay defined
    list(APPEND known_folders "${folder}")
endforeach()

file(GLOB_RECURSE folders LIST_DIRECTORIES true "${SOURCE_DIR}/src/*")
foreach(path IN LISTS folders)
    if(NOT IS_DIRECTORY "${path}")
        continue()
    endif()
    file(RELATIVE_PATH folder "${SOURCE_DIR}/src" "${path}")
    if(NOT folder IN_LIST known_folders)
        string(APPEND problems "src/${folder}: a folder the layering table does not know\n")
    endif()
    if(NOT EXISTS "${path}/README.md")
        string(APPEND problems "src/${folder}: has no README.md\n")
    endif()
endforeach()

file(GLOB_RECURSE source_files "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.cpp")
foreach(f IN LISTS source_files)
    file(RELATIVE_PATH rel "${SOURCE_DIR}" "${f}")
    file(READ "${f}" text)
    foreach(rule IN LISTS library_rules)
        string(REPLACE "~" ";" parts "${rule}")
        list(GET parts 0 marker)
        list(GET parts 1 allowed_files)
        list(GET parts 2 message)
        if(NOT rel MATCHES "${allowed_files}" AND text MATCHES "${marker}")
            string(APPEND problems "${rel}: ${message}\n")
        endif()
    endforeach()
    if(rel MATCHES "${widget_free_files}" AND text MATCHES "#include <Q")
        string(APPEND problems "${rel}: a widget-free module of src/app includes Qt\n")
    endif()

    get_filename_component(folder "${rel}" DIRECTORY)
    string(REGEX REPLACE "^src/" "" folder "${folder}")
    if(NOT folder IN_LIST known_folders)
        continue() # reported above as an unknown folder
    endif()
    string(REPLACE "/" "_" key "${folder}")
    string(REGEX MATCHALL "#include \"[a-z_0-9/]+/[a-z_0-9]+\\.h\"" includes "${text}")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "#include \"(.*)/[a-z_0-9]+\\.h\"" "\\1" used "${line}")
        if(NOT used STREQUAL folder AND NOT used IN_LIST allowed_${key})
            string(APPEND problems "${rel}: includes ${used}/, which src/${folder} may not use\n")
        endif()
    endforeach()
endforeach()

if(problems)
    message(FATAL_ERROR "Layering rules broken:\n${problems}")
endif()
