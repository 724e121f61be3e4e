// The main window under test on the offscreen platform: a form with its own preferences
// folder and a scripted user, the frames and status it shows, hovering, file dialogs answered
// as a user would, and survey databases in the test's folder.
#pragma once

#include "app/window/mainform.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"

#include <QString>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

class QFileDialog;
class QWidget;

namespace testing_app {

extern const char* const frame_names[8];

std::string read_text(const std::filesystem::path& path);
void write_text(const std::filesystem::path& path, const std::string& text);

// A named child of `parent` (a dialog's control); the test fails where it is missing.
template <typename T>
T* find_child(QWidget* parent, const char* name)
{
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

class MainformFixture : public testing::Test
{
protected:
    std::filesystem::path config_folder() const { return folder.path() / "config" / "Quoravel"; }
    std::filesystem::path preferences_file() const { return config_folder() / "Quoravel.prf"; }

    app::Mainform& make_form();
    app::Mainform& start();

    QString status() const;
    template <typename T>
    T* child(const char* name) const
    {
        T* found = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // The one visible frame of the panel, or a text saying how many are visible.
    QString visible_frame() const;
    std::vector<std::string> recent_captions() const;
    // The pointer enters or leaves a widget.
    void hover(QWidget* widget);
    void leave(QWidget* widget);

    // The next file dialog is answered by `answer`, which chooses a file or cancels.
    static void answer_file_dialog(std::function<void(QFileDialog&)> answer, int passes_left = 1000);
    // The file dialog chooses `path` (or the name typed into it) and accepts.
    static void choose_in_dialog(QFileDialog& dialog, const std::string& path);

    // A new, empty survey database in the test's folder.
    std::string survey_file(const char* name) const;
    // Starts the window on a copy of the sample survey (survey.mdb in the test's folder); true when
    // it is open.
    bool start_on_sample_survey();

    // Opening a database makes its folder the current one; each test starts where it was.
    struct CurrentFolderKept
    {
        std::filesystem::path folder = std::filesystem::current_path();
        ~CurrentFolderKept() { std::filesystem::current_path(folder); }
    } current_folder;
    testing_support::TempDir folder;
    testing_support::FakeHost user;
    std::unique_ptr<app::Mainform> form;
};

} // namespace testing_app
