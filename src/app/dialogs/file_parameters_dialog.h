// Form_modify_file ("File Processing Paramaters"): the file list, the seven lists of what a
// file's readings and locations share, the levelling factor or "Various" with its list, the
// read-only boxes, and the buttons. The loading, checks, writes and recalculations are the
// editors library's; this dialog keeps the edit state and moves values between widgets and it.
#pragma once

#include "editors/file_parameters.h"

#include <QDialog>

#include <array>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace app {

class FileParametersDialog : public QDialog
{
    Q_OBJECT

public:
    // Opens on the file named `file_name` when the list has it, else on the first file.
    FileParametersDialog(reduction::ReductionContext& context, const QString& file_name = {},
                         QWidget* parent = nullptr);

    bool edited() const { return edited_; }
    const editors::LoadedFile& loaded() const { return loaded_; }

    // The buttons' work, also for tests and the screenshot tool.
    void save_edits();
    void cancel_edits();
    void perform_reductions();
    void delete_file_data();
    void done_clicked();

private:
    void fill_lists(const QString& file_name);
    void file_chosen();
    void load_shown_file();
    void set_edited(bool edited);
    // save_file_record with the shown values; the state is clean afterwards.
    void save_pending();
    editors::ShownFile shown_values() const;

    reduction::ReductionContext& context_;
    editors::LoadedFile loaded_;
    bool edited_ = false;
    bool loading_ = false;
    QComboBox* files_;
    std::array<QComboBox*, editors::file_list_count> lists_ {};
    QLineEdit* readings_;
    QLineEdit* meter_;
    QLineEdit* date_;
    QLineEdit* factor_;
    QComboBox* factors_;
    QPushButton* cancel_;
    QPushButton* save_;
};

} // namespace app
