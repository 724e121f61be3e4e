// A library connection on a private copy of the shipped reference tables, so that tests
// may change the transform table without touching the source tree.
#pragma once

#include "geodesy/connection.h"
#include "support/temp_dir.h"

namespace testing_support {

struct ReferenceTables
{
    ReferenceTables()
    {
        geodesy::copy_missing_files(geodesy::shipped_csv_folder(), folder.path());
        connection.start(folder.path());
    }
    ~ReferenceTables() { connection.stop(); }

    TempDir folder;
    geodesy::Connection connection;
};

} // namespace testing_support
