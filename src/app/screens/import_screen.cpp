// The text import screen's frame: caption, folder tree, file list, selection lists, survey year,
// mask, import log, progress bar and the two buttons, shown and hidden by import kind.
#include "app/screens/import_screen.h"

#include "app/parts/qt_host.h"
#include "app/parts/screen_parts.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

namespace app {

namespace {

struct KindTexts
{
    const char* caption;
    const char* status;
    const char* pattern;
};

constexpr std::array<KindTexts, 3> kind_texts {{
    {"Import xyz data files", "XYZ file import", "*.xyz"},
    {"Import reduced data files", "Reduced data file import", "*.dat"},
    {"Import gravity corrections", "Gravity corrections import", "*.*"},
}};

struct ListTexts
{
    const char* object_name;
    const char* label;
};

constexpr std::array<ListTexts, ImportScreen::list_count> list_texts {{
    {"Combo_reduced_source", "Data Source"},
    {"Combo_reduced_country", "Country"},
    {"Combo_reduced_map", "Map Sheet"},
    {"Combo_reduced_coordsys", "Coordinate System"},
    {"Combo_reduced_operator", "Operator"},
}};

// "*.*" means every file, as it does in the file dialogs our users know; on Linux the pattern
// itself would pass over names without a dot.
QStringList name_filters(const char* pattern)
{
    const QString text = QString::fromLatin1(pattern);
    return {text == QStringLiteral("*.*") ? QStringLiteral("*") : text};
}

std::optional<int> chosen_id(const QComboBox* list)
{
    if (list->currentIndex() < 0)
        return std::nullopt;
    const QVariant data = list->currentData();
    return data.isValid() ? std::optional<int>(data.toInt()) : std::nullopt;
}

} // namespace

void ImportLogBox::clear()
{
    box_->clear();
}

void ImportLogBox::show()
{
    box_->show();
    box_->raise();
}

void ImportLogBox::append(std::string_view text)
{
    box_->moveCursor(QTextCursor::End);
    box_->insertPlainText(qt_text(text));
    box_->verticalScrollBar()->setValue(box_->verticalScrollBar()->maximum());
}

ImportScreen::ImportScreen(QWidget* parent) : QWidget(parent), log_box_(new QPlainTextEdit(this)), log_(log_box_)
{
    setObjectName(QStringLiteral("Frame_import_reduced_data"));
    caption_ = make_caption(this, "Label_import_caption", "");

    auto* splitter = new QSplitter(this);
    splitter->addWidget(build_file_picker());
    splitter->addWidget(build_selections());
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("ProgressBar_xyz_import"));
    progress_->setRange(0, 100);
    progress_->hide();
    auto* import = make_button(this, "Command_import_reduced_data", "Import Data");
    auto* done = make_button(this, "Command_done_import_reduced_data", "Done");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(progress_, 1);
    buttons->addStretch();
    buttons->addWidget(import);
    buttons->addWidget(done);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption_);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);

    connect(import, &QPushButton::clicked, this, &ImportScreen::import_clicked);
    connect(done, &QPushButton::clicked, this, &ImportScreen::done_clicked);
    set_import_kind(kind_);
}

QWidget* ImportScreen::build_file_picker()
{
    auto* picker = new QWidget(this);
    folder_box_ = new QLineEdit(picker);
    folder_box_->setObjectName(QStringLiteral("Text_import_folder"));
    auto* browse = make_button(picker, "Command_browse_folder", "Browse…", "Choose the folder of the files to import");

    folders_ = new QFileSystemModel(this);
    folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    folders_->setRootPath(QDir::rootPath());
    folder_tree_ = new QTreeView(picker);
    folder_tree_->setObjectName(QStringLiteral("Dir_reduced_data"));
    folder_tree_->setModel(folders_);
    for (int column = 1; column < folders_->columnCount(); ++column)
        folder_tree_->hideColumn(column);
    folder_tree_->header()->hide();

    files_ = new QListWidget(picker);
    files_->setObjectName(QStringLiteral("File_reduced_data"));
    files_->setSelectionMode(QAbstractItemView::ExtendedSelection);

    auto* path_row = new QHBoxLayout;
    path_row->addWidget(folder_box_, 1);
    path_row->addWidget(browse);
    auto* layout = new QVBoxLayout(picker);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(path_row);
    layout->addWidget(folder_tree_, 1);
    layout->addWidget(files_, 1);

    connect(folder_box_, &QLineEdit::returnPressed, this, [this] {
        if (!set_folder(folder_box_->text()))
            folder_box_->setText(folder_);
    });
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString chosen =
            QFileDialog::getExistingDirectory(this, QStringLiteral("Folder of the files to import"), folder_);
        if (!chosen.isEmpty())
            set_folder(chosen);
    });
    connect(folder_tree_, &QTreeView::clicked, this,
            [this](const QModelIndex& index) { set_folder(folders_->filePath(index)); });
    connect(files_, &QListWidget::itemClicked, this, [this] { hide_log(); });
    return picker;
}

QWidget* ImportScreen::build_selections()
{
    list_area_ = new QWidget(this);
    auto* grid = new QGridLayout(list_area_);
    for (int i = 0; i < list_count; ++i) {
        lists_[i] = new QComboBox(list_area_);
        lists_[i]->setObjectName(QString::fromLatin1(list_texts[i].object_name));
        auto* label = new QLabel(QString::fromLatin1(list_texts[i].label), list_area_);
        label->setBuddy(lists_[i]);
        grid->addWidget(label, i, 0);
        grid->addWidget(lists_[i], i, 1);
    }
    year_label_ = new QLabel(QStringLiteral("Year of Survey"), list_area_);
    year_label_->setObjectName(QStringLiteral("Label_survey_year"));
    year_ = new QLineEdit(list_area_);
    year_->setObjectName(QStringLiteral("Text_survey_year"));
    year_->setMaximumWidth(100);
    year_label_->setBuddy(year_);
    grid->addWidget(year_label_, list_count, 0);
    grid->addWidget(year_, list_count, 1, Qt::AlignLeft);
    grid->setRowStretch(list_count + 1, 1);
    grid->setColumnStretch(1, 1);

    // The mask and the log lie over the lists, in the same place.
    mask_ = new QFrame(list_area_);
    mask_->setObjectName(QStringLiteral("Frame_import_mask"));
    mask_->setFrameShape(QFrame::StyledPanel);
    mask_->setAutoFillBackground(true);
    auto* mask_layout = new QGridLayout(mask_);
    auto* mask_note = new QLabel(QStringLiteral("Corrections with an easting and a northing are matched to the "
                                                "readings at each line's position. Corrections without a position "
                                                "apply to the data file chosen here."),
                                 mask_);
    mask_note->setWordWrap(true);
    corrected_file_ = new QComboBox(mask_);
    corrected_file_->setObjectName(QStringLiteral("Combo_corrected_file"));
    auto* corrected_label = new QLabel(QStringLiteral("&Data file corrected"), mask_);
    corrected_label->setBuddy(corrected_file_);
    mask_layout->addWidget(mask_note, 0, 0, 1, 2);
    mask_layout->addWidget(corrected_label, 1, 0);
    mask_layout->addWidget(corrected_file_, 1, 1);
    mask_layout->setRowStretch(2, 1);
    mask_layout->setColumnStretch(1, 1);
    log_box_->setParent(list_area_);
    log_box_->setObjectName(QStringLiteral("Text_reduced_data_errors"));
    log_box_->setReadOnly(true);
    log_box_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    log_box_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    log_box_->hide();
    return list_area_;
}

void ImportScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place_overlays();
}

void ImportScreen::place_overlays()
{
    mask_->setGeometry(list_area_->rect());
    log_box_->setGeometry(list_area_->rect());
    mask_->raise();
    log_box_->raise();
}

void ImportScreen::enter(int kind, const QString& folder, const ListEntries& lists,
                         const std::vector<db::ComboEntry>& data_files)
{
    corrected_file_->clear();
    corrected_file_->addItem(QStringLiteral("(each line found by its position)"));
    for (const db::ComboEntry& entry : data_files)
        corrected_file_->addItem(qt_text(entry.text), entry.item_data ? QVariant(*entry.item_data) : QVariant());
    set_import_kind(kind);
    for (int i = 0; i < list_count; ++i) {
        QComboBox* list = lists_[i];
        list->clear();
        for (const db::ComboEntry& entry : lists[i])
            list->addItem(qt_text(entry.text), entry.item_data ? QVariant(*entry.item_data) : QVariant());
        list->setCurrentIndex(-1);
    }
    if (!set_folder(folder))
        fill_file_list();
    hide_log();
    place_overlays();
}

void ImportScreen::set_import_kind(int kind)
{
    if (kind < 0 || kind >= static_cast<int>(kind_texts.size()))
        return;
    kind_ = kind;
    caption_->setText(QString::fromLatin1(kind_texts[kind].caption));
    year_label_->setVisible(kind == 0);
    year_->setVisible(kind == 0);
    mask_->setVisible(kind == 2);
    fill_file_list();
}

QString ImportScreen::status_text() const
{
    return QString::fromLatin1(kind_texts[kind_].status);
}

bool ImportScreen::set_folder(const QString& folder)
{
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return false;
    folder_ = dir.absolutePath();
    folder_box_->setText(QDir::toNativeSeparators(folder_));
    const QModelIndex index = folders_->index(folder_);
    folder_tree_->setCurrentIndex(index);
    folder_tree_->scrollTo(index);
    fill_file_list();
    hide_log();
    return true;
}

void ImportScreen::fill_file_list()
{
    files_->clear();
    if (folder_.isEmpty())
        return;
    // Name filters match without regard to case: "LINE12.DAT" shows for "*.dat".
    const QStringList names =
        QDir(folder_).entryList(name_filters(kind_texts[kind_].pattern), QDir::Files, QDir::Name | QDir::IgnoreCase);
    files_->addItems(names);
}

void ImportScreen::hide_log()
{
    log_.clear();
    log_box_->hide();
}

import::ImportRequest ImportScreen::request() const {import::ImportRequest request;
request.kind = static_cast<import::ImportKind>(kind_);
request.source = chosen_id(lists_[source]);
request.country = chosen_id(lists_[country]);
request.map = chosen_id(lists_[map]);
request.coordinate_system = chosen_id(lists_[coordinate_system]);
request.operator_id = chosen_id(lists_[operator_list]);
request.survey_year_text = year_->text().toStdString();
if (kind_ == 2)
    request.corrected_file = chosen_id(corrected_file_);
request.selected_files = static_cast<int>(files_->selectedItems().size());
return request;
} // namespace app

import::ImportFiles ImportScreen::selected_files() const {import::ImportFiles files;
files.folder = folder_.toStdString();
for (int row = 0; row < files_->count(); ++row) {
    if (files_->item(row)->isSelected())
        files.names.push_back(files_->item(row)->text().toStdString());
}
return files;
}

} // namespace app
