// The XYZ column mapping dialog: two pages (line numbers, then columns), the preview in a
// fixed-pitch box, twelve column lists with their sample boxes, Esc clearing a list.
#include "app/dialogs/xyz_import_dialog.h"

#include "app/parts/qt_host.h"
#include "app/parts/screen_parts.h"
#include "core/host.h"
#include "core/number_format.h"
#include "import/xyz_mapping_file.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace app {

namespace {

using import::XyzVariable;

// One column choice: the import variable it sets, the suffix for its widget names (Combo_xyz_ and
// Text_xyz_ plus the suffix), and its label text.
struct ColumnControl
{
    XyzVariable variable;
    const char* suffix;
    const char* label;
};

// The three tabs and their four variables each, in the order they are shown.
struct ColumnTab
{
    const char* caption;
    std::array<ColumnControl, 4> controls;
};

// The integer value of each variable indexes columns_ and samples_, so every variable listed here
// gets its own list and sample box, whichever tab it sits on.
constexpr std::array<ColumnTab, 3> column_tabs {{
    {"Location",
     {{{XyzVariable::station, "station", "Station Number"},
       {XyzVariable::easting, "easting", "Easting"},
       {XyzVariable::northing, "northing", "Northing"},
       {XyzVariable::elevation, "elevation", "Elevation"}}}},
    {"Data Values",
     {{{XyzVariable::abs_gravity, "gabs", "Abs Gravity"},
       {XyzVariable::free_air, "freeair", "Free Air"},
       {XyzVariable::bouguer, "bouguer", "Bouguer Value"},
       {XyzVariable::levelling_factor, "levellingfactor", "Levelling Factor"}}}},
    {"Corrections",
     {{{XyzVariable::near_zone, "nearzone", "Near Zone"},
       {XyzVariable::far_zone, "farzone", "Far Zone"},
       {XyzVariable::variable_density, "variabledensity", "Variable Density"},
       {XyzVariable::variable_bouguer, "variablebouguer", "Variable Bouguer"}}}},
}};

} // namespace

// Both pages are built before the line boxes are filled, because names_line_ and data_line_ are
// created inside build_names_page. The preview lines are read once into preview_, which next and
// show_sample use later. The stacked widget shows the names page first.
XyzImportDialog::XyzImportDialog(const std::string& path, import::XyzKind kind, import::XyzMapping& mapping,
                                 core::Host& host, QWidget* parent)
    : QDialog(parent), kind_(kind), mapping_(mapping), host_(host)
{
    setObjectName(QStringLiteral("Form_xyz_import"));
    setWindowTitle(QStringLiteral("XYZ data import"));
    setModal(true);
    preview_box_ = new QPlainTextEdit(this);
    preview_box_->setObjectName(QStringLiteral("Text_xyz_file"));
    preview_box_->setReadOnly(true);
    preview_box_->setLineWrapMode(QPlainTextEdit::NoWrap);
    preview_box_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    preview_box_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A fixed-pitch font keeps the columns of the preview lines aligned, so the user can count
    // them.
    preview_box_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    pages_ = new QStackedWidget(this);
    pages_->addWidget(build_names_page());
    pages_->addWidget(build_columns_page());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(preview_box_, 1);
    layout->addWidget(pages_);
    resize(720, 560);

    names_line_->setText(qt_text(core::general_number(mapping_.names_line)));
    data_line_->setText(qt_text(core::general_number(mapping_.first_data_line)));
    preview_ = import::read_xyz_preview(path);
    QString text;
    for (const std::string& line : preview_)
        text += qt_text(line) + QLatin1Char('\n');
    preview_box_->setPlainText(text);
}

QWidget* XyzImportDialog::build_names_page()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("Frame_specify_names"));
    names_line_ = new QLineEdit(page);
    names_line_->setObjectName(QStringLiteral("Text_name_line"));
    data_line_ = new QLineEdit(page);
    data_line_->setObjectName(QStringLiteral("Text_data_line"));
    auto* next = dialog_button(page, "Command_next", "Next");
    // Enter on the first page presses Next.
    next->setDefault(true);
    auto* cancel = dialog_button(page, "Command_cancel_0", "Cancel");

    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("Line containing data names"), page), 0, 0);
    grid->addWidget(names_line_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("First Line containing data"), page), 1, 0);
    grid->addWidget(data_line_, 1, 1);
    grid->addWidget(next, 0, 3);
    grid->addWidget(cancel, 1, 3);
    grid->setColumnStretch(2, 1);
    connect(next, &QPushButton::clicked, this, &XyzImportDialog::next);
    connect(cancel, &QPushButton::clicked, this, &XyzImportDialog::cancel);
    return page;
}

QWidget* XyzImportDialog::build_columns_page()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("Frame_specify_columns"));
    auto* tabs = new QTabWidget(page);
    tabs->setObjectName(QStringLiteral("Tab_data_fields"));
    for (const ColumnTab& tab : column_tabs) {
        auto* sheet = new QWidget(tabs);
        auto* grid = new QGridLayout(sheet);
        int row = 0;
        for (const ColumnControl& control : tab.controls) {
            // The variable is captured by value as an index, so each list refreshes only its own
            // sample box.
            const auto variable = static_cast<size_t>(control.variable);
            auto* list = new QComboBox(sheet);
            list->setObjectName(QStringLiteral("Combo_xyz_") + QLatin1String(control.suffix));
            // The dialog filters each list's key events, so that Esc clears the list; see
            // eventFilter.
            list->installEventFilter(this);
            auto* sample = new QLineEdit(sheet);
            sample->setObjectName(QStringLiteral("Text_xyz_") + QLatin1String(control.suffix));
            sample->setReadOnly(true);
            columns_[variable] = list;
            samples_[variable] = sample;
            grid->addWidget(new QLabel(QString::fromLatin1(control.label), sheet), row, 0);
            grid->addWidget(list, row, 1);
            grid->addWidget(sample, row, 2);
            ++row;
            connect(list, &QComboBox::currentIndexChanged, this,
                    [this, variable] { show_sample(static_cast<int>(variable)); });
        }
        grid->setColumnStretch(1, 1);
        grid->setColumnStretch(2, 1);
        tabs->addTab(sheet, QString::fromLatin1(tab.caption));
    }
    // The density box starts at 2.6. done_mapping passes its text to check_xyz_done, and
    // mapping_on_page uses it only when it is a positive number.
    density_ = new QLineEdit(QStringLiteral("2.6"), page);
    density_->setObjectName(QStringLiteral("Text_bouguerdensity"));
    density_->setMaximumWidth(100);
    auto* done = dialog_button(page, "Command_done", "Done");
    auto* cancel = dialog_button(page, "Command_cancel_1", "Cancel");
    auto* save = dialog_button(page, "Command_save_mapping", "Save Mapping...");
    auto* load = dialog_button(page, "Command_load_mapping", "Load Mapping...");

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Bouguer Density"), page));
    row->addWidget(density_);
    row->addStretch();
    row->addWidget(save);
    row->addWidget(load);
    row->addWidget(done);
    row->addWidget(cancel);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(tabs);
    layout->addLayout(row);
    connect(done, &QPushButton::clicked, this, &XyzImportDialog::done_mapping);
    connect(cancel, &QPushButton::clicked, this, &XyzImportDialog::cancel);
    // These are called through lambdas with no argument, so the clicked signal's checked flag
    // never reaches the path parameter.
    connect(save, &QPushButton::clicked, this, [this] { save_mapping(); });
    connect(load, &QPushButton::clicked, this, [this] { load_mapping(); });
    return page;
}

void XyzImportDialog::next()
{
    // check_xyz_next validates the two line numbers against the preview and returns either a
    // message, which keeps the dialog on this page, or the column names.
    const import::XyzNextResult result =
        import::check_xyz_next(names_line_->text().toStdString(), data_line_->text().toStdString(), preview_, mapping_,
                               kind_ == import::XyzKind::gravity_corrections);
    if (!result.message.empty()) {
        host_.message(result.message);
        return;
    }
    QStringList names;
    for (const std::string& name : result.column_names)
        names << qt_text(name);
    for (size_t variable = 0; variable < columns_.size(); ++variable) {
        QComboBox* list = columns_[variable];
        // The blocker stops currentIndexChanged from firing during the clear and refill, so each
        // sample is shown once, explicitly, after its list is set.
        const QSignalBlocker quiet(list);
        list->clear();
        list->addItems(names);
        // Stored columns are 1-based: column 3 selects the third name, and 0 gives index -1, which
        // leaves the list without a choice.
        list->setCurrentIndex(mapping_.columns[variable] - 1);
        show_sample(static_cast<int>(variable));
    }
    // Page 1 is reached only when the check passed, and load_mapping relies on this to tell
    // whether the loaded file was accepted.
    pages_->setCurrentIndex(1);
}

void XyzImportDialog::show_sample(int variable)
{
    const auto index = static_cast<size_t>(variable);
    // A list index of 0 means column 1. No choice (-1) gives 0, which blanks the sample box
    // instead of asking for a sample.
    const int column = columns_[index]->currentIndex() + 1;
    samples_[index]->setText(column > 0 ? qt_text(import::xyz_sample(preview_, mapping_.first_data_line, column))
                                        : QString());
}

// chosen holds 1-based column numbers, with 0 for lists left empty. check_xyz_done receives them
// with the density text and either returns a message, keeping the dialog open, or lets it accept.
void XyzImportDialog::done_mapping()
{
    std::array<int, import::xyz_variable_count> chosen {};
    for (size_t variable = 0; variable < columns_.size(); ++variable)
        chosen[variable] = columns_[variable]->currentIndex() + 1;
    const std::string message = import::check_xyz_done(chosen, density_->text().toStdString(), mapping_,
                                                       kind_ == import::XyzKind::gravity_corrections);
    if (!message.empty()) {
        host_.message(message);
        return;
    }
    accept();
}

import::XyzMapping XyzImportDialog::mapping_on_page() const {import::XyzMapping mapping = mapping_;
// This works on a copy of mapping_ and overlays the lists' current columns. It also takes the
// density when the trimmed box text is a positive number; otherwise the density already in
// mapping_ is kept. mapping_ itself is not touched.
for (size_t variable = 0; variable < columns_.size(); ++variable)
    mapping.columns[variable] = columns_[variable]->currentIndex() + 1;
bool number = false;
const double density = density_->text().trimmed().toDouble(&number);
if (number && density > 0)
    mapping.bouguer_density = density;
return mapping;
} // namespace app

// What is saved is what the page shows now, via mapping_on_page, not what mapping_ held before.
// When no path is given the user is asked, and cancelling that choice returns false without a
// message.
bool XyzImportDialog::save_mapping(QString path)
{
    if (path.isEmpty())
        path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Column Mapping"), QString(),
                                            QStringLiteral("Column mappings (*.map);;All files (*)"));
    if (path.isEmpty())
        return false;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing mapping file as it was.
    QSaveFile file(path);
    const std::string text = import::format_xyz_mapping_file(mapping_on_page());
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), static_cast<qint64>(text.size())) < 0 ||
        !file.commit()) {
        host_.message("The column mapping could not be saved to " + path.toStdString() + ": " +
                      file.errorString().toStdString());
        return false;
    }
    return true;
}

bool XyzImportDialog::load_mapping(QString path)
{
    if (path.isEmpty())
        path = QFileDialog::getOpenFileName(this, QStringLiteral("Load Column Mapping"), QString(),
                                            QStringLiteral("Column mappings (*.map);;All files (*)"));
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        host_.message("The column mapping " + path.toStdString() +
                      " could not be read: " + file.errorString().toStdString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    const import::XyzMappingText text = import::parse_xyz_mapping_file(std::string_view(bytes.data(), bytes.size()));
    if (!text.problem.empty()) {
        host_.message("The column mapping " + path.toStdString() + " cannot be used: " + text.problem);
        return false;
    }
    // Other line numbers give other column lists: the first page's check runs again with them.
    if (text.names_line)
        names_line_->setText(QString::number(*text.names_line));
    if (text.first_data_line)
        data_line_->setText(QString::number(*text.first_data_line));
    // The old columns are kept so that mapping_ can be restored if next rejects the loaded line
    // numbers and the dialog stays on page 0. next has already shown its message by then.
    const std::array<int, import::xyz_variable_count> before = mapping_.columns;
    // next reads mapping_.columns to preselect the lists, which is why the loaded columns go into
    // mapping_ before the call.
    mapping_.columns = text.columns;
    next();
    if (pages_->currentIndex() != 1) {
        mapping_.columns = before;
        return false;
    }
    // The density is set only after the columns were accepted, so a rejected file leaves the
    // density box alone.
    if (text.bouguer_density)
        density_->setText(QString::number(*text.bouguer_density));
    return true;
}

// This marks the mapping cancelled and closes through the base reject. Calling reject here would
// loop back through the override below.
void XyzImportDialog::cancel()
{
    mapping_.cancelled = true;
    QDialog::reject();
}

// Esc, the window's close button and both Cancel buttons all arrive here or at cancel, so every
// way of closing without Done sets mapping_.cancelled.
void XyzImportDialog::reject()
{
    cancel();
}

// Setting index -1 fires currentIndexChanged, which blanks that list's sample box. Returning true
// consumes the key, so the dialog never sees the Esc as a reject. Other events and other watched
// objects go to the base filter.
bool XyzImportDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Esc in a column list clears its choice instead of closing the dialog.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        if (auto* list = qobject_cast<QComboBox*>(watched)) {
            list->setCurrentIndex(-1);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The dialog runs modally, and the result of exec is not used, so the caller learns the outcome
// only through `mapping`, for example its cancelled flag.
void QtXyzColumnDialog::choose_columns(const std::string& path, import::XyzKind kind, import::XyzMapping& mapping)
{
    XyzImportDialog dialog(path, kind, mapping, host_, parent_);
    dialog.exec();
}

} // namespace app
