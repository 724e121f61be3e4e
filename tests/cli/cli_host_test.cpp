// The command line's host: questions answered from their flags, a question without its flag
// refused with the flag's name and the safe answer, lists answered by index, messages kept.
#include "cli/cli_host.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace {

using core::Answer;

struct HostOnTempFile : testing::Test
{
    // Declared before host, so the file exists when host is built from it; members are initialised
    // in declaration order.
    std::FILE* out = std::tmpfile();
    cli::CliHost host {out};
    ~HostOnTempFile() override { std::fclose(out); }
    // Rewinds and reads every byte back, so it returns all that the host has written so far, not
    // just what came since the last call.
    std::string written()
    {
        std::rewind(out);
        std::string text;
        for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out))
            text += static_cast<char>(c);
        return text;
    }
};

TEST_F(HostOnTempFile, AnswersQuestionsFromTheirFlags)
{
    // Each answer pairs a phrase with the flag that gives it and either a yes/no answer or a list
    // index; the questions below contain the phrase among other words, so a question is matched by
    // the phrase it includes.
    host.answer({"already data for the file", "--reload", Answer::no, std::nullopt});
    host.answer({"Delete the data", "--delete-field yes|no", Answer::yes, std::nullopt});
    host.answer({"multiple base station readings", "--base-method 1|2", std::nullopt, 1});
    EXPECT_EQ(host.ask_yes_no_cancel("There is already data for the file A.XYZ in the database."), Answer::no);
    EXPECT_TRUE(host.ask_yes_no("Delete the data from the Brackfell database?", ""));
    // The registered index 1 is returned instead of the default 0, and it lies within the three
    // items.
    EXPECT_EQ(host.choose_item("This data has multiple base station readings", "", {"a", "b", "c"}, 0), 1);
    EXPECT_FALSE(host.refused_question());
}

TEST_F(HostOnTempFile, AQuestionWithoutItsFlagIsRefusedWithTheSafeAnswer)
{
    // The phrase and flag are known here but carry no answer.
    host.answer({"already data for the file", "--reload", std::nullopt, std::nullopt});
    // Cancel is what a yes/no/cancel question gets when it is refused.
    EXPECT_EQ(host.ask_yes_no_cancel("There is already data for the file A.XYZ"), Answer::cancel);
    ASSERT_TRUE(host.refused_question());
    EXPECT_NE(host.refused_question()->find("give it with --reload"), std::string::npos);
    // The first refusal is the one reported.
    EXPECT_FALSE(host.ask_yes_no("Continue processing files?", ""));
    EXPECT_NE(host.refused_question()->find("--reload"), std::string::npos);
}

TEST_F(HostOnTempFile, QuestionsNoFlagAnswersAreRefused)
{
    // No phrase matches this question at all, so it is refused as one that no flag answers, and
    // the yes/no question gets false.
    EXPECT_FALSE(host.ask_yes_no("Overwrite everything?", ""));
    ASSERT_TRUE(host.refused_question());
    EXPECT_NE(host.refused_question()->find("which no flag of this command answers"), std::string::npos);
}

TEST_F(HostOnTempFile, AChoiceOutsideTheListIsRefused)
{
    // Index 5 lies past the end of a two-item list, so it is refused rather than returned.
    host.answer({"multiple base station readings", "--base-method 1|2", std::nullopt, 5});
    EXPECT_FALSE(host.choose_item("This data has multiple base station readings", "", {"a", "b"}, 0));
    EXPECT_TRUE(host.refused_question());
}

TEST_F(HostOnTempFile, MessagesAreWrittenAndKeptAndProgressStaysOutOfAPipe)
{
    // Built with only the file, the host writes no status or progress; only the message and its
    // newline reach the file.
    host.set_status("Importing");
    host.progress(50);
    host.message("Import complete");
    host.progress(core::Host::progress_hidden);
    EXPECT_EQ(written(), "Import complete\n");
    EXPECT_EQ(host.messages(), std::vector<std::string> {"Import complete"});
}

TEST(CliHostOnATerminal, ShowsProgressOnOneLineAndClearsItBeforeAMessage)
{
    std::FILE* out = std::tmpfile();
    cli::CliHost host(out, false, true);
    host.set_status("Importing");
    host.progress(40);
    host.message("Done");
    std::rewind(out);
    std::string text;
    for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out))
        text += static_cast<char>(c);
    std::fclose(out);
    // The status and percent are drawn after a carriage return, and a carriage return followed by
    // the erase-to-end-of-line sequence clears them before the message is written on that same
    // line.
    EXPECT_EQ(text, "\rImporting  40%\r\033[KDone\n");
}

} // namespace
