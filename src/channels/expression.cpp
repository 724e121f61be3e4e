// Channel math on muParser, the only file that includes it. A text is split into statements,
// each right-hand side is rewritten into muParser's syntax ("**" -> "^", function names in
// lower case) and evaluated in muParser's bulk mode, which reads every variable as an array
// indexed by row. Work happens on copies, so a failing text leaves the caller's columns alone.
#include "channels/expression.h"

#include "channels/channel_database.h"
#include "core/missing_values.h"
#include "core/processing_error.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <muParser.h>
#include <optional>

namespace channels {
namespace {

// Given to muParser as the characters a name may hold. It includes '@', so a local such as "@l"
// parses as one name, in step with is_name_start and is_name_char below.
constexpr const char* name_characters = "0123456789_@abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Lower-cases ASCII only, whatever the locale. NameLess and the rewrite of function names both
// rely on it.
char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_name_start(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '@';
}

bool is_name_char(char c)
{
    return is_name_start(c) || (c >= '0' && c <= '9');
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_blank(char c)
{
    // NUL counts as a blank, so NUL characters around and between statements are trimmed like
    // spaces.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool is_local(std::string_view name)
{
    return !name.empty() && name.front() == '@';
}

// One parsed "target=right" statement. names may hold the same name more than once, one entry per
// occurrence.
struct Statement
{
    std::string text; // as written, for messages
    std::string target;
    std::string right; // in muParser's syntax
    std::vector<std::string> names; // variables the right side names, as spelled
};

// The position of the assignment '=' (not part of "==", "<=", ">=" or "!="), or npos.
std::size_t assignment_at(std::string_view text, std::size_t from = 0)
{
    // Scans left to right. A "==" is skipped whole, and an '=' preceded by '<', '>', '!' or '=' is
    // a comparison. Example: in "f = a<=b" the '=' at index 2 is returned; in "a==b" nothing is,
    // so npos comes back.
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] != '=')
            continue;
        const bool doubled = i + 1 < text.size() && text[i + 1] == '=';
        const bool compares = i > 0 && std::string_view("<>!=").find(text[i - 1]) != std::string_view::npos;
        if (doubled) {
            ++i;
            continue;
        }
        if (!compares)
            return i;
    }
    return std::string_view::npos;
}

std::size_t number_end(std::string_view text, std::size_t i)
{
    while (i < text.size() && (is_digit(text[i]) || text[i] == '.'))
        ++i;
    // The exponent is consumed only when a digit follows its optional sign. "1.5e-3" ends after
    // the 3, while in "2ex" the number ends after the 2 and "ex" is then read as a name.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < text.size() && is_digit(text[j])) {
            i = j;
            while (i < text.size() && is_digit(text[i]))
                ++i;
        }
    }
    return i;
}

// Rewrites a right-hand side into muParser's syntax and lists the variable names it uses.
void translate(std::string_view text, Statement& statement)
{
    std::string& out = statement.right;
    // Numbers are matched before names, so the exponent of "2e3" is never taken for a name "e3".
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        // "**" becomes '^', muParser's power operator. It is checked first so the two stars are
        // never copied singly.
        if (c == '*' && i + 1 < text.size() && text[i + 1] == '*') {
            out += '^';
            i += 2;
        } else if (is_digit(c) || (c == '.' && i + 1 < text.size() && is_digit(text[i + 1]))) {
            const std::size_t end = number_end(text, i);
            out.append(text.substr(i, end - i));
            i = end;
        } else if (is_name_start(c)) {
            std::size_t end = i;
            while (end < text.size() && is_name_char(text[end]))
                ++end;
            const std::string_view name = text.substr(i, end - i);
            std::size_t next = end;
            while (next < text.size() && is_blank(text[next]))
                ++next;
            // A name followed, past blanks, by '(' is a function call. It is lower-cased, so "SIN
            // (x)" and "Sin(x)" both reach muParser as "sin", and it is not listed as a variable.
            if (next < text.size() && text[next] == '(') {
                for (char n : name)
                    out += lower(n);
            } else {
                // A variable keeps its spelling. evaluate_statement defines it under that same
                // spelling, so the parser finds it whatever case the stored column uses.
                out.append(name);
                statement.names.emplace_back(name);
            }
            i = end;
        } else {
            // NUL becomes a space; every other character, operators and parentheses included, is
            // copied unchanged.
            out += c == '\0' ? ' ' : c;
            ++i;
        }
    }
}

bool is_valid_target(std::string_view name)
{
    // One leading '@' marks a local. The rest must start with a letter or '_' and hold no further
    // '@'. "@l" and "FreeAir" pass; "@@l", "a@b" and "2x" fail.
    const std::string_view bare = is_local(name) ? name.substr(1) : name;
    return !bare.empty() && is_name_start(bare.front()) && bare.front() != '@' &&
        std::all_of(bare.begin(), bare.end(), [](char c) { return is_name_char(c) && c != '@'; });
}

core::ProcessingError statement_error(std::string_view statement, const std::string& reason)
{
    return core::ProcessingError("The expression \"" + std::string(statement) + "\" cannot be evaluated: " + reason);
}

std::vector<Statement> parse_statements(std::string_view text)
{
    // The whole text is parsed before anything is evaluated, so a syntax error in any statement
    // throws before a single statement runs.
    std::vector<Statement> statements;
    std::size_t start = 0;
    // The "<=" lets the piece after the last ';' (or a text with no ';') be read. start then
    // passes the end and the loop stops.
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view piece = trimmed(text.substr(start, end - start));
        start = end + 1;
        // Empty pieces from ";;" or a trailing ';' are skipped, so an empty text gives no
        // statements.
        if (piece.empty())
            continue;
        const std::size_t equals = assignment_at(piece);
        if (equals == std::string_view::npos)
            throw statement_error(piece, "it assigns nothing (name=expression)");
        Statement statement;
        statement.text = std::string(piece);
        statement.target = std::string(trimmed(piece.substr(0, equals)));
        // An '=' at the very start leaves an empty target, which is refused here.
        if (!is_valid_target(statement.target))
            throw statement_error(piece, "\"" + statement.target + "\" is not a name that can be assigned");
        const std::string_view right = trimmed(piece.substr(equals + 1));
        // A right side holding another assignment, such as "a=b=c", is refused rather than
        // chained.
        if (assignment_at(right) != std::string_view::npos)
            throw statement_error(piece, "it holds more than one assignment");
        translate(right, statement);
        statements.push_back(std::move(statement));
    }
    return statements;
}

// Copies of the columns a text works on, padded to the rows evaluated.
class Workspace
{
public:
    // rows is kept at least one, so every buffer handed to muParser has an element even for zero
    // rows. evaluate_expression cuts the results back to rows.
    Workspace(const ColumnMap& columns, std::size_t rows) : columns_(columns), rows_(std::max<std::size_t>(rows, 1)) { }

    std::size_t buffer_rows() const { return rows_; }

    // The values of a local or a column, or nothing when the name is unknown.
    std::vector<double>* find(const std::string& name)
    {
        // A local is found only after an earlier statement assigned it. Reading it sooner returns
        // nullptr and so ends in an unknown-name error.
        if (is_local(name)) {
            const auto found = locals_.find(name);
            return found == locals_.end() ? nullptr : &found->second;
        }
        if (const auto found = work_.find(name); found != work_.end())
            return &found->second;
        // A column is copied on its first reading, padded with missing values (or cut) to rows_,
        // and kept under the map's spelling. Later reads and writes use the copy, so the caller's
        // map stays untouched until evaluate_expression commits.
        const auto source = columns_.find(name);
        if (source == columns_.end())
            return nullptr;
        std::vector<double> copy = source->second;
        copy.resize(rows_, core::missing_value);
        // std::map nodes do not move on insertion, so the returned pointer stays valid while other
        // names are added.
        return &work_.emplace(source->first, std::move(copy)).first->second;
    }

    void assign(const std::string& target, std::vector<double> values)
    {
        if (is_local(target)) {
            locals_[target] = std::move(values);
            return;
        }
        // The stored spelling is the one already in the workspace or the caller's map. So
        // "GRAVITY=..." over a column "Gravity" stays "Gravity"; only a new name keeps the
        // target's spelling.
        std::string stored = target;
        if (const auto found = work_.find(target); found != work_.end())
            stored = found->first;
        else if (const auto source = columns_.find(target); source != columns_.end())
            stored = source->first;
        work_[stored] = std::move(values);
        // Because the spelling is settled above, std::find matches a name assigned again in
        // another case. assigned_ thus keeps first-assignment order with no duplicates.
        if (std::find(assigned_.begin(), assigned_.end(), stored) == assigned_.end())
            assigned_.push_back(stored);
    }

    const std::vector<std::string>& assigned() const { return assigned_; }
    std::vector<double>& values(const std::string& name) { return work_.at(name); }

private:
    // Refers to the caller's map, which must outlive the workspace.
    const ColumnMap& columns_;
    std::size_t rows_;
    ColumnMap work_;
    ColumnMap locals_;
    std::vector<std::string> assigned_;
};

// Columns at least this long are evaluated by the parser's column form.
constexpr std::size_t parallel_rows = 50000;

std::vector<double> evaluate_statement(const Statement& statement, Workspace& workspace)
{
    const std::size_t rows = workspace.buffer_rows();
    std::vector<const std::vector<double>*> inputs;
    std::vector<double> result(rows, core::missing_value);
    try {
        mu::Parser parser;
        parser.DefineNameChars(name_characters);
        // The parser's column form runs on a thread team, which costs far more than it saves on
        // the short columns of a loop; those are evaluated row by row through one scalar per name.
        const bool row_by_row = rows < parallel_rows;
        std::vector<double> scalars(statement.names.size());
        for (std::size_t i = 0; i < statement.names.size(); ++i) {
            // A name the workspace does not know is not defined, so muParser rejects it and its
            // error reaches the catch below.
            if (std::vector<double>* values = workspace.find(statement.names[i])) {
                // Scalars are indexed by inputs.size(), not i, so scalars[k] stays paired with
                // inputs[k] when an unknown name is skipped. In column form the parser reads the
                // workspace buffer itself, which holds buffer_rows values.
                parser.DefineVar(statement.names[i], row_by_row ? &scalars[inputs.size()] : values->data());
                inputs.push_back(values);
            }
        }
        parser.SetExpr(statement.right);
        if (!row_by_row) {
            // The int cast is bounded by the INT_MAX check in evaluate_expression.
            parser.Eval(result.data(), static_cast<int>(rows));
        } else {
            for (std::size_t row = 0; row < rows; ++row) {
                for (std::size_t i = 0; i < inputs.size(); ++i)
                    scalars[i] = (*inputs[i])[row];
                result[row] = parser.Eval();
            }
        }
    } catch (const mu::Parser::exception_type& error) {
        throw statement_error(statement.text, error.GetMsg());
    }
    // Any row where an input is missing, or the result is an infinity or NaN, becomes missing
    // whatever the expression gave. Example: Gravity missing in row 5 makes row 5 of FreeAir
    // missing.
    for (std::size_t row = 0; row < rows; ++row) {
        const bool input_missing = std::any_of(inputs.begin(), inputs.end(), [row](const std::vector<double>* input) {
            return !core::is_present((*input)[row]);
        });
        if (input_missing || !std::isfinite(result[row]))
            result[row] = core::missing_value;
    }
    return result;
}

// The channel names a text reads or assigns (locals and functions left out), as spelled.
std::vector<std::string> named_channels(std::string_view text)
{
    std::vector<std::string> names;
    // Parsing here throws on a syntax error before the database is touched. Function names never
    // appear, since translate does not list them, but a channel may appear several times.
    for (const Statement& statement : parse_statements(text)) {
        if (!is_local(statement.target))
            names.push_back(statement.target);
        for (const std::string& name : statement.names)
            if (!is_local(name))
                names.push_back(name);
    }
    return names;
}

// Locks a channel read-write for as long as it lives, then puts back the lock it found.
class WriteLock
{
public:
    // The previous mode is read before locking, so the destructor can restore it. An empty
    // previous_ means no lock was held, and the destructor unlocks.
    WriteLock(ChannelDatabase& database, ChannelId channel)
        : database_(database), channel_(channel), previous_(database.lock_mode(channel))
    {
        database_.lock(channel_, LockMode::read_write);
    }
    ~WriteLock()
    {
        // Catching here keeps a failed restore from throwing out of the destructor.
        try {
            if (previous_)
                database_.lock(channel_, *previous_);
            else
                database_.unlock(channel_);
        } catch (const core::ProcessingError&) {
            // The database closed under the lock: there is nothing left to restore.
        }
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    ChannelDatabase& database_;
    ChannelId channel_;
    std::optional<LockMode> previous_;
};

} // namespace

bool NameLess::operator()(std::string_view left, std::string_view right) const
{
    // Compares the ASCII-lowered characters, so "gravity" and "Gravity" are one key.
    // is_transparent lets lookups by string_view skip building a std::string.
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
                                        [](char a, char b) { return lower(a) < lower(b); });
}

std::vector<std::string> evaluate_expression(std::string_view text, ColumnMap& columns, std::size_t rows)
{
    // muParser's bulk Eval takes its row count as an int.
    if (rows > static_cast<std::size_t>(INT_MAX))
        throw core::ProcessingError("An expression can be evaluated over at most " + std::to_string(INT_MAX) + " rows");
    const std::vector<Statement> statements = parse_statements(text);
    Workspace workspace(columns, rows);
    // Each result is assigned before the next statement runs, so later statements read earlier
    // targets and locals.
    for (const Statement& statement : statements)
        workspace.assign(statement.target, evaluate_statement(statement, workspace));
    // This is reached only when every statement evaluated, so any throw above leaves columns
    // unchanged.
    for (const std::string& name : workspace.assigned()) {
        std::vector<double>& values = workspace.values(name);
        // Cuts the buffer back from its minimum of one row to rows, so a zero-row evaluation
        // yields empty columns.
        values.resize(rows);
        columns.erase(name);
        columns.emplace(name, std::move(values));
    }
    return workspace.assigned();
}

void apply_expression(ChannelDatabase& database, LineId line, std::string_view text)
{
    ColumnMap columns;
    // Only channels the database knows are read. A new target is skipped here and created below,
    // and an unknown read name fails in evaluation before the database is changed.
    for (const std::string& name : named_channels(text)) {
        const ChannelId channel = database.find_channel(name);
        // The NameLess lookup keeps one entry when a text spells a channel in several cases. The
        // key is the database's spelling.
        if (channel && columns.find(name) == columns.end())
            columns.emplace(database.definition(channel).name, database.get_channel(line, channel));
    }
    const std::vector<std::string> assigned = evaluate_expression(text, columns, database.row_count(line));
    std::vector<ChannelId> targets;
    for (const std::string& name : assigned) {
        // Channels are created and associated only after the whole text evaluated.
        ChannelId channel = database.find_channel(name);
        if (!channel) {
            channel = database.create_channel(name, double_type);
            database.associate(channel, line);
        }
        targets.push_back(channel);
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // Each channel is locked read-write only for its own write; its previous lock comes back
        // when lock leaves scope.
        WriteLock lock(database, targets[i]);
        database.put_channel(line, targets[i], columns.at(assigned[i]));
    }
}

} // namespace channels
