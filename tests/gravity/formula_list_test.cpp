// Tests of formula lists: the "Gravity_Formulas" list filled with its three formulas (texts as
// the reduction documents them, character for character) when it loads empty and left alone
// when it does not, the exact file text, item editing, and malformed or unreadable files.
#include "core/processing_error.h"
#include "gravity/formula_list.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

using testing_support::TempDir;

// Reads the file in binary mode, so a carriage return written to the file shows up in the
// comparison instead of being dropped by text-mode line-end handling.
std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes in binary mode, so "\r\n" and blank lines reach the disk exactly as given.
void write_file(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Runs the action and returns the message of any core::ProcessingError it throws, or an empty
// string when it throws nothing. Other exception types pass straight through and fail the test, so
// callers compare the result with "" to mean "was refused".
template <typename Action>
std::string failure(Action&& action)
{
    try {
        action();
    } catch (const core::ProcessingError& error) {
        return error.what();
    }
    return {};
}

// The three normal-gravity formulas exactly as the reduction's documentation quotes them.
const char* const formula_1930 = "@l=Latitude/57.29578;FreeAir=$sGravity-978049*(1+0.0052884*(sin(@l)**2)-0.0000059*"
                                 "(sin(2*@l)**2))+0.308596*$rEm*Elevation;";
// Unlike the 1930 and 1980 texts, @l here holds the sine itself, so the series uses powers of @l
// rather than of sin(@l).
const char* const formula_1967 = "@l=sin(Latitude/57.29578);FreeAir=$sGravity-978031.846*(1+0.005278895*(@l**2)+"
                                 "0.000023462*(@l**4))+0.308596*$rEm*Elevation;";
const char* const formula_1980 = "@l=Latitude/57.29578;FreeAir=$sGravity-978032.7*(1+0.0053024*(sin(@l)**2)-0.0000058*"
                                 "(sin(2*@l)**2))+0.308596*$rEm*Elevation;";

TEST(FormulaList, AnEmptyListIsFilledWithTheThreeFormulasAndSaved)
{
    // Both a missing file and a file with only blank or space-filled lines count as an empty list,
    // so each must come out filled and saved.
    for (const bool file_exists : {false, true}) {
        SCOPED_TRACE(file_exists ? "empty file" : "no file");
        TempDir dir;
        if (file_exists)
            write_file(dir.path() / "Gravity_Formulas", "\n  \n");
        // This load is what writes the file, so the read-back below sees the file it created.
        const gravity::FormulaList list = gravity::load_gravity_formulas(dir.path());
        ASSERT_EQ(list.size(), 3);
        EXPECT_EQ(list.expression(list.find("1930")), formula_1930);
        EXPECT_EQ(list.expression(list.find("1967")), formula_1967);
        EXPECT_EQ(list.expression(list.find("1980")), formula_1980);
        // Saved form: one item per line, its name and expression separated by a tab, each line
        // ended by LF, including the last, and in the order 1930, 1967, 1980.
        EXPECT_EQ(read_file(dir.path() / "Gravity_Formulas"),
                  std::string("1930\t") + formula_1930 + "\n1967\t" + formula_1967 + "\n1980\t" + formula_1980 + "\n");
        EXPECT_EQ(list.path(), dir.path() / "Gravity_Formulas");
    }
}

TEST(FormulaList, AListWithItemsIsLeftAsItIs)
{
    TempDir dir;
    // A CRLF line end is read as an ordinary line end; the CR does not become part of the
    // expression.
    write_file(dir.path() / "Gravity_Formulas", "mine\tFreeAir=Gravity;\r\n");
    const gravity::FormulaList list = gravity::load_gravity_formulas(dir.path());
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.name(0), "mine");
    EXPECT_EQ(list.expression(0), "FreeAir=Gravity;"); // the carriage return is no part of it
    EXPECT_EQ(list.find("1967"), -1); // the reduction then applies no free-air formula
    // The bytes are unchanged, CR included, so a list that loads with items is never rewritten.
    EXPECT_EQ(read_file(dir.path() / "Gravity_Formulas"), "mine\tFreeAir=Gravity;\r\n");
}

TEST(FormulaList, AddFindSaveAndLoadAgain)
{
    TempDir dir;
    // The path does not exist yet; load() on a missing file gives an empty list rather than an
    // error, as the size check shows.
    gravity::FormulaList list(dir.path() / "list");
    list.load();
    EXPECT_EQ(list.size(), 0);
    list.add("b", "X=1;");
    list.add("a", "Y = 2 ; ");
    // Re-adding "b" keeps its index 0 and count 2; only its expression becomes "X=3;".
    list.add("b", "X=3;"); // same name: the expression changes, the place does not
    EXPECT_EQ(list.size(), 2);
    EXPECT_EQ(list.find("b"), 0);
    EXPECT_EQ(list.find("B"), -1); // names are exact
    EXPECT_EQ(list.expression(0), "X=3;");
    list.save();

    // A fresh object reading the saved file checks the round trip: insertion order and the spaces
    // inside "Y = 2 ; " survive.
    gravity::FormulaList again(dir.path() / "list");
    again.load();
    ASSERT_EQ(again.size(), 2);
    EXPECT_EQ(again.name(1), "a");
    EXPECT_EQ(again.expression(1), "Y = 2 ; ");
    // Indexes past either end raise ProcessingError, and the message names the bad index.
    EXPECT_NE(failure([&] { again.name(2); }).find("has no item 2"), std::string::npos);
    EXPECT_NE(failure([&] { again.expression(-1); }).find("has no item -1"), std::string::npos);
}

TEST(FormulaList, RefusesMalformedFilesAndItems)
{
    struct Case
    {
        const char* name;
        const char* text;
        const char* expected;
    };
    // Each row pairs a file text with a part of the expected message; line numbers in the messages
    // count from 1.
    const Case cases[] = {
        {"no tab", "1967\tX=1;\nbroken line\n", "no tab between name and expression at line 2"},
        {"no name", "\tX=1;\n", "an item without a name at line 1"},
        {"name twice", "a\tX=1;\na\tX=2;\n", "names \"a\" twice at line 2"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        write_file(dir.path() / "Gravity_Formulas", row.text);
        const std::string message = failure([&] { gravity::load_gravity_formulas(dir.path()); });
        EXPECT_NE(message.find(row.expected), std::string::npos) << message;
        // A refused load must leave the file byte for byte as it was; rewriting it with the three
        // defaults would destroy the user's text.
        EXPECT_EQ(read_file(dir.path() / "Gravity_Formulas"), row.text); // not overwritten
    }

    TempDir dir;
    // A folder at the list's own path is reported by name rather than read as a missing or empty
    // file.
    std::filesystem::create_directory(dir.path() / "Gravity_Formulas");
    EXPECT_NE(failure([&] { gravity::load_gravity_formulas(dir.path()); }).find("is a folder"), std::string::npos);

    gravity::FormulaList list(dir.path() / "other");
    // A tab in a name, a line break in an expression, or an empty name could not be written back
    // as one tab-separated line, so add() refuses each, and the size stays 0.
    EXPECT_NE(failure([&] { list.add("a\tb", "X=1;"); }), "");
    EXPECT_NE(failure([&] { list.add("a", "X=1;\nY=2;"); }), "");
    EXPECT_NE(failure([&] { list.add("", "X=1;"); }), "");
    EXPECT_EQ(list.size(), 0);

    // The parent folder does not exist, so add() still works in memory, and only save() fails,
    // saying the file cannot be written.
    gravity::FormulaList unwritable(dir.path() / "no such folder" / "list");
    unwritable.add("a", "X=1;");
    EXPECT_NE(failure([&] { unwritable.save(); }).find("cannot be written"), std::string::npos);
}

} // namespace
