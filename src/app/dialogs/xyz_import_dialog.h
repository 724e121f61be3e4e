// Form_xyz_import ("XYZ data import"): the column mapping dialog opened for every XYZ or
// gravity-correction file. It shows the preview, runs the mapping's checks and shows their
// messages; the checks and the mapping itself live in the import library.
#pragma once

#include "import/xyz_data.h"
#include "import/xyz_mapping.h"

#include <QDialog>

#include <array>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;

namespace core {
class Host;
}

namespace app {

class XyzImportDialog : public QDialog
{
    Q_OBJECT

public:
    // `host` shows the checks' messages; the mapping is edited only by Done and Cancel.
    XyzImportDialog(const std::string& path, import::XyzKind kind, import::XyzMapping& mapping, core::Host& host,
                    QWidget* parent = nullptr);

    // The buttons' work, callable without a click.
    void next();
    void done_mapping();
    void cancel();
    // "Save Mapping…" and "Load Mapping…": the column page as a mapping file (the command
    // line reads the same files). Without a path a file dialog asks for one. True when done;
    // a file that cannot be written or read shows why.
    bool save_mapping(QString path = {});
    bool load_mapping(QString path = {});

    void reject() override; // the window frame's close and Esc outside a list are Cancel

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* build_names_page();
    QWidget* build_columns_page();
    void show_sample(int variable);
    import::XyzMapping mapping_on_page() const;

    import::XyzKind kind_;
    import::XyzMapping& mapping_;
    core::Host& host_;
    std::vector<std::string> preview_;
    QStackedWidget* pages_;
    QPlainTextEdit* preview_box_;
    QLineEdit* names_line_;
    QLineEdit* data_line_;
    std::array<QComboBox*, import::xyz_variable_count> columns_ {};
    std::array<QLineEdit*, import::xyz_variable_count> samples_ {};
    QLineEdit* density_;
};

// The dialog as the import sees it: one modal dialog per file, parented by the main window.
class QtXyzColumnDialog : public import::XyzColumnDialog
{
public:
    QtXyzColumnDialog(QWidget* parent, core::Host& host) : parent_(parent), host_(host) { }
    void choose_columns(const std::string& path, import::XyzKind kind, import::XyzMapping& mapping) override;

private:
    QWidget* parent_;
    core::Host& host_;
};

} // namespace app
