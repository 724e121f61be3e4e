// The main window converting an Access file it is asked to open: the save dialog offers
// "NAME (converted).mdb" beside it, the conversion's summary follows, and the converted file is
// what gets opened; the original is unchanged.
#include "app/window/mainform.h"
#include "db/engine/database.h"
#include "db/engine/query.h"
#include "mainform_fixture.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

class AccessConversionTest : public testing_app::MainformFixture
{ };

TEST_F(AccessConversionTest, OpeningAnAccessFileOffersTheConvertedNameConvertsAndOpensTheCopy)
{
    const std::string access = folder.file("Field.mdb");
    fs::copy_file(std::string(QUORAVEL_FIXTURES_DIR) + "/access/DateTestDatabase.mdb", access);
    const std::string before = testing_app::read_text(access);
    start();
    QString offered;
    QString offered_folder;
    answer_file_dialog([&](QFileDialog& dialog) {
        offered = QFileInfo(dialog.selectedFiles().value(0)).fileName();
        offered_folder = QDir(dialog.directory()).absolutePath();
        choose_in_dialog(dialog, dialog.selectedFiles().value(0).toStdString());
    });
    form->open_database(QString::fromStdString(access));

    EXPECT_EQ(offered, QStringLiteral("Field (converted).mdb"));
    EXPECT_EQ(offered_folder.toStdString(), fs::canonical(folder.path()).string());
    const std::string converted = folder.file("Field (converted).mdb");
    ASSERT_TRUE(fs::exists(converted));
    ASSERT_GE(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0].rfind("The Access database " + access + " has been converted into ", 0), 0u)
        << user.messages[0];
    // The sample is not a survey: the converted copy is opened and refused as any such file.
    EXPECT_EQ(user.messages.back(), "This database does not have the required form");
    EXPECT_FALSE(form->session().database_open);
    EXPECT_EQ(form->session().database_name, converted);
    EXPECT_TRUE(testing_app::read_text(access) == before);
    auto database = db::Database::open(converted);
    EXPECT_EQ(db::count_rows(*database, "[DateTest]"), 6);
    EXPECT_EQ(status(), QStringLiteral("Ready"));
}

} // namespace
