// Screen 3, Frame_import_reduced_data: the text import screen. This file owns the frame: the
// folder tree with its path box, the file list with the pattern of the import kind, the five
// selection lists, the survey year, the mask that covers the lists for gravity corrections,
// the import log and the progress bar. What "Import Data" runs belongs to the main window and
// the import library; the screen only holds what the user chose.
#pragma once

#include "db/lookup_names.h"
#include "import/import_log.h"
#include "import/import_request.h"

#include <QWidget>

#include <array>
#include <vector>

class QComboBox;
class QFileSystemModel;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QTreeView;

namespace app {

// The import log as the multi-line box of the screen.
class ImportLogBox : public import::ImportLog
{
public:
    explicit ImportLogBox(QPlainTextEdit* box) : box_(box) { }
    void clear() override;
    void show() override;
    void append(std::string_view text) override;

private:
    QPlainTextEdit* box_;
};

class ImportScreen : public QWidget
{
    Q_OBJECT

public:
    // The five selection lists in the screen's order.
    enum List
    {
        source,
        country,
        map,
        coordinate_system,
        operator_list,
    };
    static constexpr int list_count = 5;
    using ListEntries = std::array<std::vector<db::ComboEntry>, list_count>;

    explicit ImportScreen(QWidget* parent = nullptr);

    // Entering the screen: the kind's caption, pattern, survey year and mask; the folder; the
    // lists filled anew without a selection; the data files a correction file may apply to
    // (on the mask, first the choice of none); the log emptied and hidden.
    void enter(int kind, const QString& folder, const ListEntries& lists,
               const std::vector<db::ComboEntry>& data_files = {});
    // 0 XYZ data, 1 reduced data, 2 gravity corrections; other values are ignored.
    void set_import_kind(int kind);
    int import_kind() const { return kind_; }
    // The status text of the screen for the current kind.
    QString status_text() const;
    // The folder whose files are listed; a folder that does not exist changes nothing.
    bool set_folder(const QString& folder);
    QString folder() const { return folder_; }

    // What the user chose, for the checks of "Import Data".
    import::ImportRequest request() const;
    // The selected files in list order.
    import::ImportFiles selected_files() const;
    import::ImportLog& log() { return log_;
} QProgressBar* progress_bar() const
{
    return progress_;
}

signals:
void import_clicked();
void done_clicked();

protected:
void resizeEvent(QResizeEvent* event) override;

private:
QWidget* build_file_picker();
QWidget* build_selections();
void fill_file_list();
void hide_log();
void place_overlays();

int kind_ = 1;
QString folder_;
QLabel* caption_;
QLineEdit* folder_box_;
QFileSystemModel* folders_;
QTreeView* folder_tree_;
QListWidget* files_;
std::array<QComboBox*, list_count> lists_ {};
QLabel* year_label_;
QLineEdit* year_;
QWidget* list_area_;
QFrame* mask_;
QComboBox* corrected_file_;
QPlainTextEdit* log_box_;
ImportLogBox log_;
QProgressBar* progress_;
}; // namespace app

} // namespace app
