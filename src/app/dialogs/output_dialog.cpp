// The output dialog.
#include "app/dialogs/output_dialog.h"

#include "app/parts/qt_host.h"
#include "app/parts/screen_parts.h"
#include "db/engine/error.h"
#include "db/lookup_names.h"
#include "output/query_output.h"
#include "output/selection.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace app {

namespace {

// The absolute folder of the open database file is the starting output folder and where the list
// file dialog opens.
QString database_folder(const db::Database& database)
{
    return QFileInfo(QString::fromStdString(database.path())).absolutePath();
}

// completeBaseName keeps everything up to the last dot, so "survey.v2.mdb" gives "survey.v2" as
// the suggested list file name.
QString database_base_name(const db::Database& database)
{
    return QFileInfo(QString::fromStdString(database.path())).completeBaseName();
}

} // namespace

// The grid has one row per possible variable, and last_index_ one slot per row, all starting at 0.
// The drop-down is a child of the grid's viewport, so the geometry from visualItemRect places it
// over the clicked cell.
OutputDialog::OutputDialog(db::Database& database, const query::CurrentQuery& current, output::OutputVariableList& list,
                           core::Host& host, QWidget* parent)
    : QDialog(parent)
    , database_(database)
    , current_(current)
    , list_(list)
    , host_(host)
    , kind_(output::query_kind(current))
    , last_index_(output::max_output_variables, 0)
    , grid_(new QTableWidget(output::max_output_variables, 2, this))
    , choice_(new QComboBox(grid_->viewport()))
    , folder_(new QLineEdit(this))
    , base_name_(new QLineEdit(this))
    , coordsys_(new QComboBox(this))
    , count_(new QLabel(this))
{
    setObjectName(QStringLiteral("Form_output"));
    setWindowTitle(QStringLiteral("Output Gravity Data"));
    grid_->setObjectName(QStringLiteral("Grid_xyzvals"));
    grid_->setHorizontalHeaderLabels({QString(), QStringLiteral("Output Variable")});
    grid_->verticalHeader()->hide();
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionMode(QAbstractItemView::NoSelection);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setColumnWidth(0, 40);
    choice_->setObjectName(QStringLiteral("Combo_outputvariable"));
    // Items follow the variable table's order, so a drop-down index is also a table index, which
    // choose_variable relies on.
    for (const output::OutputVariable& variable : output::variable_table(kind_))
        choice_->addItem(QString::fromLatin1(variable.display_name));
    choice_->hide();
    folder_->setObjectName(QStringLiteral("Dir1"));
    folder_->setText(database_folder(database));
    base_name_->setObjectName(QStringLiteral("text_basename"));
    coordsys_->setObjectName(QStringLiteral("Combo_coordsys"));
    count_->setObjectName(QStringLiteral("Label_numout"));
    count_->setFrameShape(QFrame::Panel);
    count_->setFrameShadow(QFrame::Sunken);
    try {
        for (const db::ComboEntry& entry :
             db::fill_combo_distinct(database, "[LookUp:CoordSys]", "ID", "ProjectionName"))
            coordsys_->addItem(qt_text(entry.text), entry.item_data ? QVariant(*entry.item_data) : QVariant());
    } catch (const db::Error&) {
        // The list is for information only; the output does not use it.
    }
    // Starts with no coordinate system chosen, even when the list was filled.
    coordsys_->setCurrentIndex(-1);

    auto* clear_last = make_button(this, "Command_clear_last", "Clear Last Variable");
    auto* clear_all = make_button(this, "Command_clear_all", "Clear All Variables");
    auto* write_list = make_button(this, "Command_write_list", "Write list to File");
    auto* read_list = make_button(this, "Command_read_list", "Read list from File");
    auto* browse = make_button(this, "Command_browse_folder", "Browse ...");
    auto* output = make_button(this, "Command_output_data_to_file", "Output Data");
    auto* done = make_button(this, "Command_done_output", "Done");

    auto* list_buttons = new QVBoxLayout();
    for (QPushButton* button : {clear_last, clear_all, write_list, read_list})
        list_buttons->addWidget(button);
    list_buttons->addStretch();
    auto* variables = new QHBoxLayout();
    variables->addWidget(grid_, 1);
    variables->addLayout(list_buttons);

    auto* folder_row = new QHBoxLayout();
    folder_row->addWidget(folder_, 1);
    folder_row->addWidget(browse);
    auto* form = new QFormLayout();
    form->addRow(QStringLiteral("Output File Location"), folder_row);
    form->addRow(QStringLiteral("Output File Name"), base_name_);
    form->addRow(QStringLiteral("Coordinate System"), coordsys_);
    form->addRow(QStringLiteral("Number of points written to file"), count_);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(output);
    buttons->addWidget(done);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(variables, 1);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(560, 640);

    connect(grid_, &QTableWidget::cellClicked, this, &OutputDialog::cell_clicked);
    // Scrolling hides the drop-down, since it would otherwise stay put while its row moves away.
    connect(grid_->verticalScrollBar(), &QScrollBar::valueChanged, this, &OutputDialog::hide_choice);
    connect(choice_, qOverload<int>(&QComboBox::activated), this, &OutputDialog::choose_variable);
    connect(clear_last, &QPushButton::clicked, this, &OutputDialog::clear_last_variable);
    connect(clear_all, &QPushButton::clicked, this, &OutputDialog::clear_all_variables);
    connect(write_list, &QPushButton::clicked, this, &OutputDialog::write_list_to_file);
    connect(read_list, &QPushButton::clicked, this, &OutputDialog::read_list_from_file);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString chosen =
            QFileDialog::getExistingDirectory(this, QStringLiteral("Output File Location"), folder_->text());
        if (!chosen.isEmpty())
            folder_->setText(chosen);
    });
    connect(output, &QPushButton::clicked, this, &OutputDialog::output_data_to_file);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    // The grid is drawn last, once every widget and connection exists.
    setup_variable_grid();
}

// Fills every grid row: column 0 numbers the rows from 1, and column 1 takes the text the output
// library gives for that row. last_index_ then takes each listed entry's index, a negative index
// counting as 0.
void OutputDialog::setup_variable_grid()
{
    const std::vector<std::string> cells = output::setup_variable_grid(list_, kind_);
    for (int row = 0; row < output::max_output_variables; ++row) {
        grid_->setItem(row, 0, new QTableWidgetItem(QString::number(row + 1)));
        grid_->setItem(row, 1, new QTableWidgetItem(qt_text(cells[static_cast<std::size_t>(row)])));
    }
    for (std::size_t i = 0; i < list_.entries.size(); ++i)
        last_index_[i] = std::max(list_.entries[i].index, 0);
}

void OutputDialog::hide_choice()
{
    choice_->hide();
    choice_row_ = -1;
}

// Clicking the number cell of the last filled row removes that variable; with 3 entries, a click
// on row 2, column 0 drops the third. In column 1, a filled row or the first empty row (row ==
// count) opens the drop-down. Rows further down only hide it, so the list never has gaps.
void OutputDialog::cell_clicked(int row, int column)
{
    const int count = list_.count();
    if (column == 0 && count > 0 && row == count - 1) {
        list_.entries.pop_back();
        grid_->item(row, 1)->setText(QString());
        hide_choice();
        return;
    }
    if (column != 1 || row > count || row >= output::max_output_variables) {
        hide_choice();
        return;
    }
    choice_row_ = row;
    // A filled row preselects its current variable; the first empty row preselects whatever that
    // row held last.
    const int preselected =
        row < count ? list_.entries[static_cast<std::size_t>(row)].index : last_index_[static_cast<std::size_t>(row)];
    // The preselection is kept within the drop-down's index range.
    choice_->setCurrentIndex(std::clamp(preselected, 0, choice_->count() - 1));
    choice_->setGeometry(grid_->visualItemRect(grid_->item(row, 1)));
    choice_->show();
    choice_->setFocus();
}

void OutputDialog::choose_variable(int index)
{
    // The row is read before hide_choice resets choice_row_ to -1.
    const int row = choice_row_;
    hide_choice();
    if (row < 0 || index < 0)
        return;
    const auto& table = output::variable_table(kind_);
    const output::OutputVariableEntry entry {index, table[static_cast<std::size_t>(index)].display_name, 0};
    // An entry on a filled row is replaced; one on the first empty row is appended, growing the
    // list by one.
    if (row < list_.count())
        list_.entries[static_cast<std::size_t>(row)] = entry;
    else
        list_.entries.push_back(entry);
    last_index_[static_cast<std::size_t>(row)] = index;
    grid_->item(row, 1)->setText(qt_text(entry.name));
}

// The row's remembered index goes back to 0, so the next drop-down there starts at the first
// variable.
void OutputDialog::clear_last_variable()
{
    if (list_.entries.empty())
        return;
    grid_->item(list_.count() - 1, 1)->setText(QString());
    last_index_[static_cast<std::size_t>(list_.count() - 1)] = 0;
    list_.entries.pop_back();
}

void OutputDialog::clear_all_variables()
{
    // The grid's column 1 and every remembered index are blanked too, so nothing from the old list
    // is preselected.
    list_.clear();
    std::fill(last_index_.begin(), last_index_.end(), 0);
    for (int row = 0; row < output::max_output_variables; ++row)
        grid_->item(row, 1)->setText(QString());
}

// Opens in the output folder and suggests the database's base name with ".var". AnyFile mode lets
// a name be typed in either mode; the caller checks for overwriting itself.
std::optional<QString> OutputDialog::ask_list_file(const QString& title, const QString& filter_name, bool save)
{
    QFileDialog dialog(this, title, folder_->text(), filter_name + QStringLiteral(" (*.var);;All files (*.*)"));
    dialog.setObjectName(QStringLiteral("Dialog_variable_list"));
    dialog.setDefaultSuffix(QStringLiteral("var"));
    dialog.selectFile(database_base_name(database_) + QStringLiteral(".var"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite); // the question is asked below, in the program's words
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

void OutputDialog::write_list_to_file()
{
    hide_choice();
    if (list_.entries.empty()) {
        host_.message("The current list is empty");
        return;
    }
    // Answering no to the overwrite question reopens the file dialog; only cancelling it leaves
    // without writing.
    for (;;) {
        const auto chosen = ask_list_file(QStringLiteral("Enter Name Output Variable List File"),
                                          QStringLiteral("Output Variable List File"), true);
        if (!chosen)
            return;
        QString path = *chosen;
        // A name typed without a suffix gets ".var"; for example "gravity" becomes "gravity.var".
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".var");
        if (QFileInfo::exists(path) &&
            !host_.ask_yes_no("The specified file already exists, overwrite?", "Output Gravity Data"))
            continue;
        // encodeName turns the path into the local 8-bit file name, which the output library takes
        // as a std::string.
        output::write_variable_list(QFile::encodeName(path).toStdString(), list_, host_);
        return;
    }
}

void OutputDialog::read_list_from_file()
{
    hide_choice();
    const auto chosen = ask_list_file(QStringLiteral("Enter Name input Variable List File"),
                                      QStringLiteral("Input Variable List File"), false);
    if (!chosen)
        return;
    // The grid is redrawn only when reading returns 0. Column 1 is blanked first because the new
    // list can be shorter than the old.
    if (output::read_variable_list(QFile::encodeName(*chosen).toStdString(), list_, kind_, host_) == 0) {
        for (int row = 0; row < output::max_output_variables; ++row)
            grid_->item(row, 1)->setText(QString());
        setup_variable_grid();
    }
}

// Returns -1 when check_output_request refuses, else the status of the output. The file path is
// the trimmed folder, a slash and the name as typed, with no suffix added.
int OutputDialog::output_data_to_file()
{
    hide_choice();
    const std::string name = base_name_->text().trimmed().toStdString();
    if (output::check_output_request(name, list_, host_) != 0)
        return -1;
    const QString path = folder_->text().trimmed() + QStringLiteral("/") + QString::fromStdString(name);
    // The count starts at 0. The progress callback sets the rows written so far and repaints at
    // once, so the number moves during a long write.
    count_->setText(QStringLiteral("0"));
    const auto result = output::write_query_output(database_, current_, list_, QFile::encodeName(path).toStdString(),
                                                   host_, [this](long long rows) {
                                                       count_->setText(QString::number(rows));
                                                       count_->repaint();
                                                   });
    return result.status;
}

} // namespace app
