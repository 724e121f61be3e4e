// Form_output, "Output Gravity Data": the output variable grid edited with a drop-down list,
// the variable list file, the output folder and file name, and "Output Data", which writes the
// last query's rows to a text file or a channel database through the output library.
#pragma once

#include "core/host.h"
#include "db/engine/database.h"
#include "output/output_variables.h"
#include "query/query_definition.h"

#include <QDialog>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace app {

class OutputDialog : public QDialog
{
    Q_OBJECT

public:
    // `list` is the program's output variable list (kept between openings); the folder starts
    // as that of the open database file.
    OutputDialog(db::Database& database, const query::CurrentQuery& current, output::OutputVariableList& list,
                 core::Host& host, QWidget* parent = nullptr);

    // Draws the list into Grid_xyzvals.
    void setup_variable_grid();
    // A click on a cell of the grid, as the grid reports it.
    void cell_clicked(int row, int column);
    // Chooses a variable of the drop-down list for the row it was shown over.
    void choose_variable(int index);
    void clear_last_variable();
    void clear_all_variables();
    void write_list_to_file();
    void read_list_from_file();
    // "Output Data": the checks, then the output; the status of the output.
    int output_data_to_file();

private:
    // The file dialogs of the list file: the chosen path, or nothing when cancelled.
    std::optional<QString> ask_list_file(const QString& title, const QString& filter_name, bool save);
    void hide_choice();

    db::Database& database_;
    const query::CurrentQuery& current_;
    output::OutputVariableList& list_;
    core::Host& host_;
    int kind_;
    std::vector<int> last_index_; // the index each row held last, for the drop-down's preselection
    int choice_row_ = -1;
    QTableWidget* grid_;
    QComboBox* choice_;
    QLineEdit* folder_;
    QLineEdit* base_name_;
    QComboBox* coordsys_;
    QLabel* count_;
};

} // namespace app
