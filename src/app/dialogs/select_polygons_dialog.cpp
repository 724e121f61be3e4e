// The polygon file dialog.
#include "app/dialogs/select_polygons_dialog.h"

#include "db/engine/error.h"
#include "geodesy/connection.h"
#include "polygons/polygon_store.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

namespace app {

// The constructor builds the widgets, fills the coordinate-system list, the drives and the
// starting folder, and only then connects the signals. The first fill of the lists therefore runs
// none of the handlers. An empty `folder` starts in the process's current directory.
SelectPolygonsDialog::SelectPolygonsDialog(db::Session& session, geodesy::Connection& connection,
                                           polygons::LoadedPolygons& loaded, core::Host& host, const QString& folder,
                                           QWidget* parent)
    : QDialog(parent)
    , session_(session)
    , connection_(connection)
    , loaded_(loaded)
    , host_(host)
    , drives_(new QComboBox(this))
    , folders_(new QListWidget(this))
    , files_(new QListWidget(this))
    , extension_(new QLineEdit(QStringLiteral("ply"), this))
    , preview_(new QPlainTextEdit(this))
    , systems_(new QComboBox(this))
{
    setObjectName(QStringLiteral("Form_select_polygons"));
    setWindowTitle(QStringLiteral("Select Polygon FIle"));
    drives_->setObjectName(QStringLiteral("Drive_polygon"));
    folders_->setObjectName(QStringLiteral("Dir_polygon"));
    files_->setObjectName(QStringLiteral("File_polygon"));
    extension_->setObjectName(QStringLiteral("Text_file_extension"));
    preview_->setObjectName(QStringLiteral("Text_polygon"));
    preview_->setReadOnly(true);
    preview_->setLineWrapMode(QPlainTextEdit::NoWrap);
    systems_->setObjectName(QStringLiteral("Combo_coordsys"));
    auto* import = new QPushButton(QStringLiteral("Import"), this);
    import->setObjectName(QStringLiteral("Command_done"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("Command_cancel"));

    auto* layout = new QGridLayout(this);
    layout->addWidget(drives_, 0, 0);
    layout->addWidget(folders_, 1, 0);
    layout->addWidget(new QLabel(QStringLiteral("File Extension"), this), 2, 0);
    layout->addWidget(extension_, 3, 0);
    layout->addWidget(files_, 0, 1, 4, 1);
    layout->addWidget(preview_, 0, 2, 4, 1);
    layout->addWidget(new QLabel(QStringLiteral("Projection"), this), 4, 0);
    layout->addWidget(systems_, 4, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(import);
    buttons->addWidget(cancel);
    layout->addLayout(buttons, 5, 0, 1, 3);
    layout->setColumnStretch(2, 1);
    resize(900, 500);

    // Every non-blank name of the coordinate systems, in ID order, with the ID as item data.
    const db::NameList& names = session_.names.coord_systems;
    // IDs run from 1 to names.count, and a name made only of spaces is skipped. Item positions
    // therefore need not match IDs, which is why the ID is kept as item data. For example, names
    // "A", "   " and "B" for IDs 1 to 3 give items A (data 1) and B (data 3).
    for (int id = 1; id <= names.count; ++id) {
        const std::string name = names.name(id);
        if (name.find_first_not_of(' ') != std::string::npos)
            systems_->addItem(QString::fromStdString(name), id);
    }
    // No projection is selected at the start, and import_file refuses to go on while the index
    // stays -1.
    systems_->setCurrentIndex(-1);

    fill_drives();
    set_folder(folder.isEmpty() ? QDir::currentPath() : folder);
    // A chosen drive is opened as a folder path. An activated folder entry is joined to the
    // current folder, so ".." steps up once set_folder makes the path canonical.
    connect(drives_, &QComboBox::activated, this, [this] { set_folder(drives_->currentText()); });
    connect(folders_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { set_folder(QDir(folder_).absoluteFilePath(item->text())); });
    connect(extension_, &QLineEdit::textChanged, this, &SelectPolygonsDialog::fill_files);
    connect(files_, &QListWidget::currentItemChanged, this, &SelectPolygonsDialog::preview_file);
    connect(import, &QPushButton::clicked, this, &SelectPolygonsDialog::import_file);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void SelectPolygonsDialog::fill_drives()
{
    for (const QFileInfo& drive : QDir::drives())
        drives_->addItem(drive.absoluteFilePath());
}

void SelectPolygonsDialog::set_folder(const QString& folder)
{
    // canonicalPath resolves "..", relative parts and symbolic links, and gives an empty string
    // for a folder that does not exist. That case falls back to the file-system root, so the lists
    // always show some folder.
    folder_ = QDir(folder).canonicalPath();
    if (folder_.isEmpty())
        folder_ = QDir::rootPath();
    fill_folders();
    fill_files();
}

void SelectPolygonsDialog::fill_folders()
{
    folders_->clear();
    const QDir dir(folder_);
    // ".." is offered everywhere except the root, which has nothing above it.
    if (!dir.isRoot())
        folders_->addItem(QStringLiteral(".."));
    folders_->addItems(dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name));
}

QString SelectPolygonsDialog::file_pattern() const
{
    const QString text = extension_->text();
    // A bare extension gets the wildcard prefix, so "ply" becomes "*.ply", while "*.txt" stays as
    // typed.
    return text.startsWith(QStringLiteral("*.")) ? text : QStringLiteral("*.") + text;
}

void SelectPolygonsDialog::fill_files()
{
    files_->clear();
    preview_->clear();
    // A change of folder or extension clears the preview and leaves no file chosen, so Import
    // needs a fresh choice.
    files_->addItems(QDir(folder_).entryList({file_pattern()}, QDir::Files, QDir::Name));
    files_->setCurrentRow(-1);
}

void SelectPolygonsDialog::preview_file()
{
    preview_->clear();
    const QListWidgetItem* item = files_->currentItem();
    if (!item)
        return;
    QFile file(QDir(folder_).filePath(item->text()));
    // Empty files and files that cannot be opened leave the preview blank. Otherwise at most
    // preview_bytes bytes are read and decoded with the local 8-bit encoding, so a long file shows
    // only its start.
    if (file.size() == 0 || !file.open(QIODevice::ReadOnly))
        return;
    preview_->setPlainText(QString::fromLocal8Bit(file.read(preview_bytes)));
}

void SelectPolygonsDialog::import_file()
{
    // The checks run in this order, and each one stops with its message at the first missing
    // choice: projection, then file, then an open database.
    if (systems_->currentIndex() < 0) {
        host_.message("You have not selected a coordinate projection");
        return;
    }
    const QListWidgetItem* item = files_->currentItem();
    if (!item) {
        host_.message("You have not selected a polygon file");
        return;
    }
    if (!session_.database) {
        host_.message("No database is open");
        return;
    }
    // The system ID comes from the item data, not the list position.
    const std::string path = QDir(folder_).filePath(item->text()).toStdString();
    const int id = systems_->currentData().toInt();
    // Only db::Error is caught here. When it is, its description is shown, but load_polygons still
    // runs and the dialog still closes with accept, just as after a successful import.
    try {
        polygons::load_polygon_file(*session_.database, connection_, session_.tables[db::KeptTable::coord_sys], host_,
                                    path, id);
    } catch (const db::Error& error) {
        host_.message("An error occurred while importing the polygon file: " + error.description());
    }
    polygons::load_polygons(*session_.database, host_, loaded_);
    accept();
}

} // namespace app
