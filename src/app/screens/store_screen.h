// Screen 2, Frame_store: the Brackfell upload screen. The file grid, the file box and the
// readings grid (shown through a table model), the action buttons with their enabling rules,
// and the report frame. It shows what the field layer lists and reports (it is the upload's
// UploadView); the main window decides what runs when a button is pressed.
#pragma once

#include "field/field_link.h"
#include "field/file_list.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <string>
#include <vector>

class QComboBox;
class QFrame;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTableWidget;

namespace app {

// The readings of one file, seven columns of text.
class ReadingsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;
    void set_rows(std::vector<field::ReadingRow> rows);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<field::ReadingRow> rows_;
};

class StoreScreen : public QWidget, public field::UploadView
{
    Q_OBJECT

public:
    explicit StoreScreen(QWidget* parent = nullptr);

    // Fills the file grid and the file box (the first file is chosen, which shows its readings
    // through file_chosen) and sets the buttons: with files, "Upload Data", "Upload Meters" and
    // "Delete Brackfell Data"; without, "Download Lookup Tables" alone.
    void set_files(const std::vector<field::FileRow>& files);
    void set_readings(std::vector<field::ReadingRow> rows);
    // The file box's names, in list order.
    std::vector<std::string> file_names() const;
    QString current_file() const;
    bool report_visible() const;
    QString report_text() const;

    // field::UploadView
    void clear_report() override;
    void show_report() override;
    void append_report(std::string_view text) override;
    void show_no_files() override;
    void refresh() override;

signals:
    void file_chosen(const QString& file_name);
    void upload_clicked();
    void meters_clicked();
    void download_clicked();
    void delete_clicked();
    void done_clicked();

private:
    void set_buttons(bool has_files);

    QTableWidget* files_;
    QComboBox* file_box_;
    QTableView* readings_view_;
    ReadingsModel* readings_;
    QPushButton* delete_;
    QPushButton* meters_;
    QPushButton* download_;
    QPushButton* upload_;
    QFrame* report_frame_;
    QPlainTextEdit* report_;
};

} // namespace app
