// Tests of channel math: statements over whole columns (power, locals, names in any case,
// comparisons, numbers with exponents, blank and NUL padding), missing values carried through
// every statement, results that are not numbers, refusals with the statement and muParser's
// message, and the reduction's own statements applied to a channel database.
#include "channels/channel_database.h"
#include "channels/expression.h"
#include "core/missing_values.h"
#include "core/processing_error.h"
#include "geodesy/table.h"
#include "gravity/formula_list.h"
#include "support/temp_dir.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <string>
#include <vector>

namespace {

using testing_support::TempDir;

// Missing cells are marked with this sentinel, and expect_values compares it exactly, not within a
// tolerance.
constexpr double missing = core::missing_value;

// Runs the action and returns the message of the core::ProcessingError it throws, or an empty
// string if it throws nothing. Any other exception type is not caught and fails the test.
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

// The size check is an ASSERT, so a length mismatch stops the test before any row is read. An
// expected missing row needs the exact sentinel. Other rows pass within the tolerance, and a
// failure reports the row and the difference.
void expect_values(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (expected[i] == missing)
            EXPECT_EQ(actual[i], missing) << "row " << i;
        else
            EXPECT_NEAR(actual[i], expected[i], tolerance) << "row " << i << ": expected " << expected[i] << ", got "
                                                           << actual[i] << ", difference " << actual[i] - expected[i];
    }
}

// Fixes the text at 255 characters: shorter text gets trailing blanks and longer text is cut at
// 255. The evaluator must therefore ignore trailing blanks.
std::string padded(std::string text)
{
    text.resize(255, ' ');
    return text;
}

struct Case
{
    const char* name;
    std::string text;
    channels::ColumnMap columns;
    // Every column is evaluated over this many rows. A column shorter than this reads as missing
    // past its end.
    std::size_t rows;
    const char* result; // the column to check
    std::vector<double> expected;
};

const double half_pi = std::numbers::pi / 2.0;

// Worked example for "** is the power": X=4 gives 16+2*2=20, and X=9 gives 81+2*3=87. For the
// comparisons, X=1 gives 0+0*5+1*10+1*100=110, and X=2 gives 1+1*5+0*10+1*100=106. Each comparison
// therefore yields 1 or 0 rather than assigning.
const Case cases[] = {
    {"** is the power", "Y=X**2+2*X**0.5;", {{"X", {4, 9}}}, 2, "Y", {20, 87}},
    {"locals and channels in any case",
     "@a = x*2; @A = @a + 1; y = @A * X;",
     {{"X", {1, 2}}, {"Y", {0, 0}}},
     2,
     "Y",
     {3, 10}},
    {"a missing input makes the row missing",
     "Y = X + Z;",
     {{"X", {1, missing, 3}}, {"Z", {10, 20, missing}}},
     3,
     "Y",
     {11, missing, missing}},
    {"missing passes through a local", "@t = X*0; Y = @t + 5;", {{"X", {1, missing}}}, 2, "Y", {5, missing}},
    {"results that are no number are missing",
     "Y = sqrt(X) + 1/X;",
     {{"X", {4, -1, 0}}},
     3,
     "Y",
     {2.25, missing, missing}},
    {"a short column is missing past its end", "Y=X+1", {{"X", {1}}}, 3, "Y", {2, missing, missing}},
    {"a constant fills every row", "Y=7;", {}, 2, "Y", {7, 7}},
    {"comparisons are no assignment",
     "Y = (X >= 2) + (X == 2)*5 + (X != 2)*10 + (X <= 2)*100;",
     {{"X", {1, 2}}},
     2,
     "Y",
     {110, 106}},
    {"functions in any case", "Y = SIN(X) + Abs(-X);", {{"X", {0, half_pi}}}, 2, "Y", {0, 1 + half_pi}},
    {"a channel assigned from itself",
     "_Gscale=_Gscale+Tide;",
     {{"_Gscale", {100, 200}}, {"Tide", {0.1, missing}}},
     2,
     "_Gscale",
     {100.1, missing}},
    {"blank and NUL padding", padded("  Y = X * 2 ;") + std::string(3, '\0'), {{"X", {1.5}}}, 1, "Y", {3}},
    {"numbers with exponents", "Y = 1e-3*X + 2.5E+1 + .5", {{"X", {1000}}}, 1, "Y", {26.5}},
};

TEST(Expression, StatementsOverColumns)
{
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Each case gets its own copy because evaluate_expression writes into the map, and the
        // shared table must stay unchanged for later cases.
        channels::ColumnMap columns = row.columns;
        channels::evaluate_expression(row.text, columns, row.rows);
        // This ASSERT returns from the whole test, so a missing result column skips the cases
        // after it.
        ASSERT_TRUE(columns.count(row.result));
        expect_values(columns.at(row.result), row.expected, 1e-12);
    }
}

// Tracing the statements: FreeAir becomes 2, the local is 1, New becomes 3, and FreeAir becomes 3.
// Three spellings of FreeAir are reported once, in the stored spelling, in first-assignment order.
// The local is not reported.
TEST(Expression, AssignedColumnsAreReportedOnceWithTheStoredName)
{
    channels::ColumnMap columns {{"FreeAir", {0}}, {"X", {2}}};
    const auto assigned =
        channels::evaluate_expression("freeair = X; @l = 1; New = freeair + @l; FREEAIR = New;", columns, 1);
    EXPECT_EQ(assigned, (std::vector<std::string> {"FreeAir", "New"}));
    EXPECT_EQ(columns.at("FreeAir"), std::vector<double> {3});
    EXPECT_EQ(columns.count("@l"), 0u); // locals stay inside the text
}

// With zero rows the new column exists but is empty. An unknown name is still refused, so checking
// the text does not depend on having rows.
TEST(Expression, NoRowsStillChecksTheText)
{
    channels::ColumnMap columns {{"X", {}}};
    EXPECT_EQ(channels::evaluate_expression("Y = X + 1;", columns, 0), std::vector<std::string> {"Y"});
    EXPECT_TRUE(columns.at("Y").empty());
    EXPECT_NE(failure([&] { channels::evaluate_expression("Y = Nothing + 1;", columns, 0); }), "");
}

TEST(Expression, RefusalsNameTheStatementAndTheReason)
{
    struct Refusal
    {
        const char* text;
        const char* statement;
        const char* reason;
    };
    // The quoted statement drops its semicolon and is trimmed at the ends; "Y = ;" is reported as
    // "Y =". The last row refuses the second statement after a valid first one.
    const Refusal refusals[] = {
        {"Y = X + Foo;", "\"Y = X + Foo\"", "Unexpected token \"Foo\""},
        {"Y = @never + 1;", "\"Y = @never + 1\"", "Unexpected token \"@never\""},
        {"Y = (X + 1;", "\"Y = (X + 1\"", "Missing parenthesis"},
        {"Y = X +* 2;", "\"Y = X +* 2\"", "Unexpected operator"},
        {"Y = ;", "\"Y =\"", "empty"},
        {"X + 1;", "\"X + 1\"", "assigns nothing"},
        {"2Y = X;", "\"2Y = X\"", "\"2Y\" is not a name that can be assigned"},
        {"@ = X;", "\"@ = X\"", "is not a name that can be assigned"},
        {"Y = X = 2;", "\"Y = X = 2\"", "more than one assignment"},
        {"Y = X * 2; Z = Foo;", "\"Z = Foo\"", "Unexpected token \"Foo\""},
    };
    for (const auto& row : refusals) {
        SCOPED_TRACE(row.text);
        channels::ColumnMap columns {{"X", {1, 2}}};
        const std::string message = failure([&] { channels::evaluate_expression(row.text, columns, 2); });
        EXPECT_NE(message.find(row.statement), std::string::npos) << message;
        EXPECT_NE(message.find(row.reason), std::string::npos) << message;
        // Every statement is checked before any is applied. Y = X * 2 in the last row must not
        // leave a Y column behind.
        EXPECT_EQ(columns.size(), 1u); // nothing assigned, not even by the statements before
        EXPECT_EQ(columns.at("X"), (std::vector<double> {1, 2}));
    }
}

// Each test gets a fresh database file with one line of four rows in seven double channels.
// Gravity, Reading and Latitude are missing on some rows.
class ExpressionOnDatabase : public testing::Test
{
protected:
    void SetUp() override
    {
        // The line has to exist before put, because put associates each channel with line_.
        line_ = database_.create_line("GravData", 200);
        put("Reading", {3012.345, 3015.001, missing, 3012.400});
        put("Tide", {0.0812, -0.0431, 0.01, 0.0790});
        put("Height", {0.25, 0.0, 0.3, 0.25});
        put("_Gscale", {0, 0, 0, 0});
        put("Gravity", {979800.000, 979795.120, missing, 979800.000});
        put("Latitude", {-33.8688, -33.9012, -33.95, missing});
        put("Elevation", {58.0, 112.5, 80.0, 58.0});
    }

    // Creates a double channel, attaches it to the line, and writes the values under a write lock.
    // The lock is released afterwards, so tests start with every channel unlocked.
    channels::ChannelId put(const std::string& name, const std::vector<double>& values)
    {
        const channels::ChannelId channel = database_.create_channel(name, channels::double_type);
        database_.associate(channel, line_);
        channels::lock_channel_write(database_, channel);
        database_.put_channel(line_, channel, values);
        database_.unlock(channel);
        return channel;
    }

    std::vector<double> values(const std::string& name)
    {
        return database_.get_channel(line_, database_.find_channel(name));
    }

    // Declared before database_ so the directory exists when database_ is initialised from
    // dir_.path(). It is also destroyed after the database.
    TempDir dir_;
    channels::ChannelDatabase database_ = channels::ChannelDatabase::create(dir_.path() / "loop.gdb");
    channels::LineId line_;
};

TEST_F(ExpressionOnDatabase, TheReductionStatementsGiveScaledReadings)
{
    const channels::ChannelId scale = database_.find_channel("_Gscale");
    // The read lock is taken first to show that apply_expression puts back the lock a channel
    // already held.
    channels::lock_channel_read(database_, scale);
    // Each padded statement is applied in turn and reads the previous statement's result. For row
    // 2: 3015.001 - 0.0431 + 0.308596*0 = 3014.9579. Row 3's missing reading stays missing through
    // all three statements.
    for (const char* statement : {"_Gscale=Reading;", "_Gscale=_Gscale+Tide;", "_Gscale=_Gscale+0.308596*Height;"})
        channels::apply_expression(database_, line_, padded(statement));
    expect_values(
        values("_Gscale"),
        {3012.345 + 0.0812 + 0.308596 * 0.25, 3015.001 - 0.0431, missing, 3012.400 + 0.0790 + 0.308596 * 0.25}, 1e-9);
    EXPECT_EQ(database_.lock_mode(scale), channels::LockMode::read); // the lock it had is back
}

TEST_F(ExpressionOnDatabase, The1967FormulaCreatesFreeAirOnTheLine)
{
    // The reduction's substitutions: "$sGravity" becomes two blanks and "Gravity", "$rEm*" five blanks.
    std::string text = gravity::default_gravity_formulas[1].second;
    // Each replacement is as long as its placeholder. If a placeholder were absent, find would
    // give npos and replace would throw std::out_of_range.
    text.replace(text.find("$sGravity"), 9, "  Gravity");
    text.replace(text.find("$rEm*"), 5, "     ");
    channels::apply_expression(database_, line_, padded(text));

    // FreeAir did not exist before. The expression creates it as a double channel, adds it last to
    // the line's channels and leaves it unlocked.
    const channels::ChannelId free_air = database_.find_channel("FreeAir");
    ASSERT_TRUE(free_air);
    EXPECT_EQ(database_.definition(free_air).type, channels::double_type);
    EXPECT_EQ(database_.associated_channels(line_).back(), free_air);
    EXPECT_FALSE(database_.lock_mode(free_air).has_value());
    // GRS 1967 normal gravity written out directly.
    const auto expected = [](double gravity, double latitude, double elevation) {
        // Converts degrees to radians. Row 3 has no gravity and row 4 no latitude, so both are
        // expected missing.
        const double s = std::sin(latitude / 57.29578);
        return gravity - 978031.846 * (1 + 0.005278895 * s * s + 0.000023462 * s * s * s * s) + 0.308596 * elevation;
    };
    expect_values(values("FreeAir"),
                  {expected(979800.000, -33.8688, 58.0), expected(979795.120, -33.9012, 112.5), missing, missing},
                  1e-6);
}

TEST_F(ExpressionOnDatabase, AFailingTextWritesNothing)
{
    // The misspelt name is refused before anything is written, so no FreeAir channel is created.
    const std::string message = failure([&] { channels::apply_expression(database_, line_, "FreeAir = Gravty + 1;"); });
    EXPECT_NE(message.find("Unexpected token \"Gravty\""), std::string::npos) << message;
    EXPECT_FALSE(database_.find_channel("FreeAir"));
}

TEST_F(ExpressionOnDatabase, ALineWithoutValuesGetsEmptyChannels)
{
    const channels::LineId empty = database_.create_line("Empty");
    // The line was created without a row count. The new Bouguer channel gets no values and the
    // line keeps zero rows.
    channels::apply_expression(database_, empty, "Bouguer=Gravity-0.0419088*2.6*Elevation;");
    EXPECT_TRUE(database_.get_channel(empty, database_.find_channel("Bouguer")).empty());
    EXPECT_EQ(database_.row_count(empty), 0u);
}

} // namespace
