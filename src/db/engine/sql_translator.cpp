// Dialect translation over a token list: strings and bracketed names are single tokens,
// so a rule never fires inside a literal or a table name.
#include "db/engine/sql_translator.h"

#include "db/engine/error.h"
#include "db/engine/names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

namespace db {
namespace {

// Each token keeps its exact source text, so joining all tokens in order gives back the input. A
// bracketed token is a whole [name]. A string is a whole single-quoted literal and a double_string
// a whole double-quoted one. A symbol is one character or one of the two-character operators
// listed in tokenize.
enum class TokenKind
{
    space,
    word,
    bracketed,
    string,
    double_string,
    number,
    symbol
};

struct Token
{
    TokenKind kind;
    std::string text;
};

bool is_word_char(char c)
{
    // The '$' counts as part of a word, so a name such as a$b stays one word token.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

// Scans a quoted run starting at `start` (the opening character); a doubled closing
// character inside stands for itself. Returns the index after the closing character.
size_t scan_quoted(std::string_view sql, size_t start, char close)
{
    // Scanning starts after the opening character. For brackets the first "]" always ends the run,
    // since brackets have no doubling escape. In 'O''Brien' the doubled apostrophe is stepped over
    // as a pair and the scan returns the index after the final quote.
    size_t i = start + 1;
    while (i < sql.size()) {
        if (sql[i] == close) {
            if (close != ']' && i + 1 < sql.size() && sql[i + 1] == close) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    // Reaching the end without a closing character means the literal or name is unterminated, and
    // the whole statement is reported with the error.
    throw Error(std::string("Syntax error: missing closing ") + close + " in the statement", std::string(sql));
}

std::vector<Token> tokenize(std::string_view sql)
{
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        // The end index always moves past the current character, so every pass of the loop
        // consumes at least one character and the loop ends.
        size_t end = i + 1;
        TokenKind kind = TokenKind::symbol;
        if (std::isspace(static_cast<unsigned char>(c))) {
            kind = TokenKind::space;
            while (end < sql.size() && std::isspace(static_cast<unsigned char>(sql[end])))
                ++end;
        } else if (c == '[') {
            kind = TokenKind::bracketed;
            end = scan_quoted(sql, i, ']');
        } else if (c == '\'') {
            kind = TokenKind::string;
            end = scan_quoted(sql, i, '\'');
        } else if (c == '"') {
            kind = TokenKind::double_string;
            end = scan_quoted(sql, i, '"');
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && i + 1 < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i + 1])))) {
            kind = TokenKind::number;
            // A number runs over word characters and dots, and takes a sign only directly after e
            // or E. So 1.5e-3 is one token, while in 2-3 the minus becomes a symbol of its own.
            while (end < sql.size() &&
                   (is_word_char(sql[end]) || sql[end] == '.' ||
                    ((sql[end] == '+' || sql[end] == '-') && (sql[end - 1] == 'e' || sql[end - 1] == 'E'))))
                ++end;
        } else if (is_word_char(c)) {
            kind = TokenKind::word;
            while (end < sql.size() && is_word_char(sql[end]))
                ++end;
        } else if (end < sql.size()) {
            static constexpr std::array<std::string_view, 5> pairs = {"<>", "<=", ">=", "||", "!="};
            for (auto pair : pairs)
                if (sql.substr(i, 2) == pair)
                    end = i + 2;
        }
        tokens.push_back({kind, std::string(sql.substr(i, end - i))});
        i = end;
    }
    return tokens;
}

std::string join(const std::vector<Token>& tokens, size_t from = 0, size_t to = std::string::npos)
{
    std::string result;
    // Clamping `to` lets callers pass npos or an index past the end to mean "through the last
    // token".
    to = std::min(to, tokens.size());
    for (size_t i = from; i < to; ++i)
        result += tokens[i].text;
    return result;
}

bool is_word(const Token& token, std::string_view word)
{
    // The token is lower-cased before comparing, so `word` must be given in lower case to ever
    // match.
    return token.kind == TokenKind::word && lower_case(token.text) == word;
}

// Indexes of the tokens that are not blanks, for looking at neighbours.
std::vector<size_t> solid_indexes(const std::vector<Token>& tokens)
{
    // These indexes stay valid only while no token is inserted or removed. The rewrites therefore
    // clear a token's text instead of erasing the token.
    std::vector<size_t> result;
    for (size_t i = 0; i < tokens.size(); ++i)
        if (tokens[i].kind != TokenKind::space)
            result.push_back(i);
    return result;
}

// Parenthesis depth before each token.
std::vector<int> depths(const std::vector<Token>& tokens)
{
    std::vector<int> result(tokens.size());
    int depth = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        // A ")" lowers the depth before it is recorded, so a "(" and its matching ")" both carry
        // the outer depth. For f(a): f is 0, ( is 0, a is 1 and ) is 0.
        if (tokens[i].text == ")")
            --depth;
        result[i] = depth;
        if (tokens[i].text == "(")
            ++depth;
    }
    return result;
}

// Finds the first top-level word among `words` at or after token `from`.
std::optional<size_t> find_top_level(const std::vector<Token>& tokens, size_t from,
                                     std::initializer_list<std::string_view> words)
{
    // Depths are taken over the whole list, so starting at `from` does not reset the count. Only
    // words outside every parenthesis can match, which skips sub-selects.
    const auto depth = depths(tokens);
    for (size_t i = from; i < tokens.size(); ++i)
        if (depth[i] == 0 && tokens[i].kind == TokenKind::word)
            for (auto word : words)
                if (is_word(tokens[i], word))
                    return i;
    return std::nullopt;
}

void rewrite_literals(std::vector<Token>& tokens)
{
    const auto solid = solid_indexes(tokens);
    for (size_t s = 0; s < solid.size(); ++s) {
        Token& token = tokens[solid[s]];
        // A word after "." is a field name (T.Yes), and a word after AS is an alias. Neither is
        // turned into a value.
        const bool qualified = s > 0 && tokens[solid[s - 1]].text == ".";
        const bool alias = s > 0 && is_word(tokens[solid[s - 1]], "as");
        if (token.kind == TokenKind::double_string) {
            // The outer quotes are dropped and each "" is collapsed to one quote. quote_text then
            // re-wraps the result in apostrophes, doubling any inside. So "it's ""x""" becomes
            // 'it''s "x"'.
            std::string inner = token.text.substr(1, token.text.size() - 2);
            std::string unescaped;
            for (size_t i = 0; i < inner.size(); ++i) {
                unescaped += inner[i];
                if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"')
                    ++i;
            }
            token = {TokenKind::string, quote_text(unescaped)};
        } else if (token.kind == TokenKind::word && !qualified && !alias) {
            const std::string word = lower_case(token.text);
            if (word == "true" || word == "yes")
                token = {TokenKind::number, "1"};
            else if (word == "false" || word == "no")
                token = {TokenKind::number, "0"};
            else if (word == "distinctrow")
                token.text = "DISTINCT";
        }
    }
}

void rewrite_delete_star_and_any(std::vector<Token>& tokens)
{
    const auto solid = solid_indexes(tokens);
    for (size_t s = 0; s + 2 < solid.size(); ++s) {
        Token& first = tokens[solid[s]];
        Token& second = tokens[solid[s + 1]];
        const Token& third = tokens[solid[s + 2]];
        if (is_word(first, "delete") && second.text == "*" && is_word(third, "from")) {
            // Clearing the star leaves its surrounding blanks, giving DELETE  FROM T. The token
            // count is unchanged, so the precomputed indexes stay right.
            second.text.clear();
        } else if (first.text == "=" && is_word(second, "any") && third.text == "(") {
            // = ANY ( becomes IN ( by turning the = into IN and emptying ANY.
            first.text = "IN";
            second.text.clear();
        }
    }
}

// SELECT list INTO table FROM ... -> CREATE TABLE table AS SELECT list FROM ...
void rewrite_select_into(std::vector<Token>& tokens)
{
    const auto solid = solid_indexes(tokens);
    if (solid.empty() || !is_word(tokens[solid[0]], "select"))
        return;
    const auto into = find_top_level(tokens, 0, {"into"});
    const auto from = find_top_level(tokens, 0, {"from"});
    // The rewrite applies only when a top-level INTO exists and comes before any top-level FROM.
    if (!into || (from && *from < *into))
        return;
    size_t name = *into + 1;
    while (name < tokens.size() && tokens[name].kind == TokenKind::space)
        ++name;
    if (name >= tokens.size())
        throw Error("Syntax error: a table name must follow INTO", join(tokens));
    const std::string table = tokens[name].text;
    // Everything from INTO through the name is emptied, including the blanks between them. The
    // name token is kept as written, brackets and all.
    for (size_t i = *into; i <= name; ++i)
        tokens[i].text.clear();
    // The insertion is made last, because it shifts every index after it. For SELECT a INTO T FROM
    // B this yields CREATE TABLE T AS SELECT a  FROM B.
    tokens.insert(tokens.begin() + static_cast<long>(solid[0]),
                  Token {TokenKind::word, "CREATE TABLE " + table + " AS "});
}

// Removes "Table." from the assignment targets between SET and WHERE of an UPDATE.
void unqualify_set_targets(std::vector<Token>& tokens, size_t set, size_t end)
{
    const auto depth = depths(tokens);
    // Targets are read only before each top-level "=". Once past it, tokens are skipped until the
    // next top-level comma starts a new assignment, so values such as T.z on the right stay
    // qualified.
    bool at_target = true;
    std::vector<size_t> pending;
    for (size_t i = set + 1; i < end; ++i) {
        if (tokens[i].kind == TokenKind::space)
            continue;
        if (depth[i] == 0 && tokens[i].text == ",") {
            at_target = true;
            continue;
        }
        if (!at_target)
            continue;
        if (tokens[i].text == "=") {
            at_target = false;
            // Only a target of exactly three tokens, name . name, is changed, by emptying its
            // first two tokens. SET T.x = 1, y = 2 becomes SET x = 1, y = 2.
            if (pending.size() == 3 && tokens[pending[1]].text == ".") {
                tokens[pending[0]].text.clear();
                tokens[pending[1]].text.clear();
            }
            pending.clear();
            continue;
        }
        pending.push_back(i);
    }
}

// UPDATE A [INNER] JOIN B ON c SET x = e [WHERE w] -> UPDATE A SET x = e FROM B WHERE (c) [AND (w)]
void rewrite_update(std::vector<Token>& tokens)
{
    const auto solid = solid_indexes(tokens);
    if (solid.empty() || !is_word(tokens[solid[0]], "update"))
        return;
    const auto set = find_top_level(tokens, 0, {"set"});
    if (!set)
        return;
    const auto where = find_top_level(tokens, *set, {"where"});
    // SET targets are unqualified in every UPDATE, whether or not it has a JOIN.
    unqualify_set_targets(tokens, *set, where.value_or(tokens.size()));
    const auto join_word = find_top_level(tokens, 0, {"join"});
    if (!join_word || *join_word > *set)
        return;
    const auto on = find_top_level(tokens, *join_word, {"on"});
    if (!on || *on > *set)
        throw Error("Syntax error in the JOIN of an UPDATE statement", join(tokens));
    // When INNER precedes JOIN the head stops before INNER, so the keyword does not stay in the
    // rebuilt statement.
    size_t table_end = *join_word;
    const auto inner = find_top_level(tokens, 0, {"inner"});
    if (inner && *inner < *join_word)
        table_end = *inner;
    // The pieces keep their own blanks. For UPDATE A INNER JOIN B ON A.k = B.k SET A.x = B.y WHERE
    // B.z > 0 the result is UPDATE A SET x = B.y  FROM B  WHERE ( A.k = B.k ) AND ( B.z > 0).
    const std::string head = join(tokens, 0, table_end);
    const std::string joined = join(tokens, *join_word + 1, *on);
    const std::string condition = join(tokens, *on + 1, *set);
    const std::string assignments = join(tokens, *set, where.value_or(tokens.size()));
    std::string result = head + assignments + " FROM" + joined + " WHERE (" + condition + ")";
    if (where)
        result += " AND (" + join(tokens, *where + 1) + ")";
    // The whole statement collapses into one word token, so this rewrite must run after every
    // token-level rewrite.
    tokens = {Token {TokenKind::word, result}};
}

bool is_clause_word(const Token& token)
{
    // These keywords may follow a table name, and are listed so that none is mistaken for an
    // alias.
    static constexpr std::array<std::string_view, 14> words = {
        "on",    "inner",   "left",  "right", "outer", "cross",  "join",
        "where", "natural", "using", "group", "order", "having", "limit",
    };
    if (token.kind != TokenKind::word)
        return false;
    const std::string word = lower_case(token.text);
    return std::find(words.begin(), words.end(), word) != words.end();
}

std::vector<TableReference> tables_of(const std::vector<Token>& from_tokens)
{
    std::vector<TableReference> tables;
    const auto solid = solid_indexes(from_tokens);
    const auto depth = depths(from_tokens);
    // A table name is expected at the start, after a top-level comma and after JOIN. Tokens inside
    // parentheses and those in ON conditions are passed over.
    bool expect_table = true;
    for (size_t s = 0; s < solid.size(); ++s) {
        const Token& token = from_tokens[solid[s]];
        if (depth[solid[s]] != 0)
            continue;
        if (token.text == "," || is_word(token, "join")) {
            expect_table = true;
            continue;
        }
        if (!expect_table || (token.kind != TokenKind::word && token.kind != TokenKind::bracketed))
            continue;
        expect_table = false;
        TableReference table {unbracket(token.text), unbracket(token.text)};
        size_t next = s + 1;
        // An optional AS is skipped before the alias. For A AS x, [B C] INNER JOIN D ON ... the
        // tables are (A, x), (B C, B C) and (D, D).
        if (next < solid.size() && is_word(from_tokens[solid[next]], "as"))
            ++next;
        if (next < solid.size() && depth[solid[next]] == 0 && !is_clause_word(from_tokens[solid[next]]) &&
            (from_tokens[solid[next]].kind == TokenKind::word ||
             from_tokens[solid[next]].kind == TokenKind::bracketed)) {
            table.alias = unbracket(from_tokens[solid[next]].text);
            // The loop moves past the alias so it is not read again as a token.
            s = next;
        }
        tables.push_back(table);
    }
    return tables;
}

bool has_aggregate(const std::vector<Token>& tokens, size_t from, size_t to)
{
    static constexpr std::array<std::string_view, 7> functions = {"count", "min",   "max",         "avg",
                                                                  "sum",   "total", "group_concat"};
    // Only a function name followed directly by the ( token counts, and only within the select
    // list range [from, to).
    for (size_t i = from; i + 1 < to; ++i) {
        if (tokens[i].kind != TokenKind::word || tokens[i + 1].text != "(")
            continue;
        const std::string word = lower_case(tokens[i].text);
        if (std::find(functions.begin(), functions.end(), word) != functions.end())
            return true;
    }
    return false;
}

} // namespace

std::string quote_text(std::string_view text)
{
    std::string result = "'";
    for (char c : text) {
        result += c;
        if (c == '\'')
            result += '\'';
    }
    return result + "'";
}

std::string bracket_name(std::string_view name)
{
    // SQLite ends a bracketed name at its first "]" and knows no escape for one, so a name
    // holding "]" (or a NUL, which ends the text) would leak its rest into the statement as
    // SQL: such names are refused, whether the program or a file supplied them.
    if (name.find_first_of(std::string_view("]\0", 2)) != std::string_view::npos)
        throw Error("The name '" + std::string(name.substr(0, name.find('\0'))) +
                    "' cannot be used in a statement: names may not contain ']'.");
    return "[" + std::string(name) + "]";
}

std::string unbracket(std::string_view name)
{
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
        return std::string(name.substr(1, name.size() - 2));
    return std::string(name);
}

std::string translate_sql(std::string_view sql)
{
    auto tokens = tokenize(sql);
    // A closing semicolon would end the statement before the clauses the rewrites append.
    while (!tokens.empty() && (tokens.back().kind == TokenKind::space || tokens.back().text == ";"))
        tokens.pop_back();
    // The order matters because rewrite_update merges all tokens into a single token. The literal,
    // DELETE/ANY and SELECT INTO rewrites must see the separate tokens before that happens.
    rewrite_literals(tokens);
    rewrite_delete_star_and_any(tokens);
    rewrite_select_into(tokens);
    rewrite_update(tokens);
    return join(tokens);
}

SelectParts split_select(std::string_view translated_sql)
{
    auto tokens = tokenize(translated_sql);
    // This is the same trim as in translate_sql, so the tail and the last clause end at the final
    // real token.
    while (!tokens.empty() && (tokens.back().kind == TokenKind::space || tokens.back().text == ";"))
        tokens.pop_back();
    const auto solid = solid_indexes(tokens);
    if (solid.empty() || !is_word(tokens[solid[0]], "select"))
        throw Error("Not a SELECT statement", std::string(translated_sql));
    SelectParts parts;
    size_t list_start = solid[0] + 1;
    // DISTINCT or ALL right after SELECT is kept out of the select list. Only DISTINCT sets the
    // flag.
    if (solid.size() > 1 && (is_word(tokens[solid[1]], "distinct") || is_word(tokens[solid[1]], "all"))) {
        parts.distinct = is_word(tokens[solid[1]], "distinct");
        list_start = solid[1] + 1;
    }
    const auto from = find_top_level(tokens, list_start, {"from"});
    if (!from)
        throw Error("Syntax error: a SELECT statement without FROM", std::string(translated_sql));
    // FROM ends at the first top-level clause keyword. A WHERE found there is cut out up to the
    // next clause; any other keyword starts the tail.
    const auto clause_end = find_top_level(
        tokens, *from + 1, {"where", "group", "order", "having", "limit", "union", "except", "intersect"});
    const size_t from_end = clause_end.value_or(tokens.size());
    parts.select_list = join(tokens, list_start, *from);
    parts.from_clause = join(tokens, *from + 1, from_end);
    size_t tail_start = from_end;
    if (clause_end && is_word(tokens[*clause_end], "where")) {
        const auto where_end = find_top_level(tokens, *clause_end + 1,
                                              {"group", "order", "having", "limit", "union", "except", "intersect"});
        parts.where_clause = join(tokens, *clause_end + 1, where_end.value_or(tokens.size()));
        tail_start = where_end.value_or(tokens.size());
    }
    parts.tail = join(tokens, tail_start);
    if (const auto order = find_top_level(tokens, tail_start, {"order"}))
        parts.order_by = join(tokens, *order, find_top_level(tokens, *order, {"limit"}).value_or(tokens.size()));
    // The FROM tokens are copied into a list of their own, so tables_of measures parenthesis depth
    // from the start of the FROM clause.
    const std::vector<Token> from_tokens(tokens.begin() + static_cast<long>(*from) + 1,
                                         tokens.begin() + static_cast<long>(from_end));
    parts.tables = tables_of(from_tokens);
    const bool grouped = find_top_level(tokens, tail_start, {"group", "union", "except", "intersect"}).has_value();
    // Any "(" in the FROM text counts here, including one in a join condition.
    const bool sub_select_in_from = parts.from_clause.find('(') != std::string::npos;
    // A select with no table found in FROM also counts as aggregated.
    parts.aggregated = parts.distinct || grouped || sub_select_in_from || has_aggregate(tokens, list_start, *from) ||
        parts.tables.empty();
    return parts;
}

} // namespace db

namespace db {

ParameterizedSql parameterize(std::string_view translated_sql)
{
    ParameterizedSql result;
    for (const Token& token : tokenize(translated_sql)) {
        const bool is_string = token.kind == TokenKind::string;
        // Blanks, words, symbols and bracketed names pass through unchanged. Double-quoted strings
        // no longer occur, because translation has already turned them into single-quoted ones.
        if (!is_string && token.kind != TokenKind::number) {
            result.sql += token.text;
            continue;
        }
        std::string value = token.text;
        if (is_string) {
            value = value.substr(1, value.size() - 2);
            // Each doubled apostrophe loses one character, and the search resumes after the one
            // kept.
            for (size_t at = value.find("''"); at != std::string::npos; at = value.find("''", at + 1))
                value.erase(at, 1);
        }
        result.texts.push_back(value);
        result.numeric.push_back(is_string ? 0 : 1);
        // Placeholders are numbered from 1 in order of appearance, matching their positions in
        // texts and numeric. WHERE a = 'x' AND b > 2.5 becomes WHERE a = ?1 AND b > ?2 with texts
        // {x, 2.5} and numeric {0, 1}.
        result.sql += "?" + std::to_string(result.texts.size());
    }
    return result;
}

} // namespace db

namespace db {

ParameterizedSql parameterize_criterion(std::string_view criterion)
{
    ParameterizedSql result;
    for (const Token& token : tokenize(criterion)) {
        // The criterion is still untranslated, so double-quoted strings count as text values here.
        // Only the doubled form of the literal's own quote character is collapsed.
        const bool is_string = token.kind == TokenKind::string || token.kind == TokenKind::double_string;
        if (!is_string && token.kind != TokenKind::number) {
            result.sql += token.text;
            continue;
        }
        std::string value = token.text;
        if (is_string) {
            const char quote = value.front();
            value = value.substr(1, value.size() - 2);
            const std::string doubled(2, quote);
            for (size_t at = value.find(doubled); at != std::string::npos; at = value.find(doubled, at + 1))
                value.erase(at, 1);
        }
        result.texts.push_back(std::move(value));
        result.numeric.push_back(is_string ? 0 : 1);
        result.sql += '?';
    }
    return result;
}

std::vector<AggregateSource> aggregate_sources(std::string_view select_list)
{
    const auto tokens = tokenize(select_list);
    const auto depth = depths(tokens);
    // The list starts with one empty item, so an empty select list still yields a single empty
    // source. There is always one source per top-level comma-separated item, in order.
    std::vector<std::vector<const Token*>> items(1);
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (depth[i] == 0 && tokens[i].text == ",")
            items.emplace_back();
        else if (tokens[i].kind != TokenKind::space)
            items.back().push_back(&tokens[i]);
    }
    static constexpr std::array<std::string_view, 4> keeping_type = {"min", "max", "first", "last"};
    std::vector<AggregateSource> sources;
    for (const auto& item : items) {
        sources.emplace_back();
        // A candidate needs at least four solid tokens, starting with name ( such as MAX ( x ).
        const bool call = item.size() >= 4 && item[0]->kind == TokenKind::word && item[1]->text == "(" &&
            std::find(keeping_type.begin(), keeping_type.end(), lower_case(item[0]->text)) != keeping_type.end();
        if (!call)
            continue;
        size_t close = 2;
        while (close < item.size() && item[close]->text != ")")
            ++close;
        const size_t argument_tokens = close - 2;
        // The argument counts as a plain column only when it is one token, or three with a "." in
        // the middle. MAX([T].Amount) gives table T and field Amount, while MIN(x+1) gives
        // nothing.
        const bool named = argument_tokens == 1 || (argument_tokens == 3 && item[3]->text == ".");
        const Token* field = item[close - 1];
        if (close == item.size() || !named || (field->kind != TokenKind::word && field->kind != TokenKind::bracketed))
            continue;
        sources.back().field = unbracket(field->text);
        if (argument_tokens == 3)
            sources.back().table = unbracket(item[2]->text);
    }
    return sources;
}

std::optional<std::string> bare_table_source(std::string_view source)
{
    const auto tokens = tokenize(source);
    std::vector<const Token*> solid;
    for (const auto& token : tokens)
        if (token.kind != TokenKind::space)
            solid.push_back(&token);
    // A single bracketed token is returned without its brackets.
    if (solid.size() == 1 && solid[0]->kind == TokenKind::bracketed)
        return unbracket(solid[0]->text);
    // A name with a colon ("LookUp:Countries") tokenizes as word, symbol, word.
    std::string name;
    for (const Token* token : solid) {
        // Only words and ":" are accepted, and they are joined without blanks. Anything else means
        // the source is not a bare name.
        if (token->kind != TokenKind::word && token->text != ":")
            return std::nullopt;
        name += token->text;
    }
    // Sources starting with SELECT or TABLE are statements, not table names, and are rejected.
    if (name.empty() || is_word(*solid[0], "select") || is_word(*solid[0], "table"))
        return std::nullopt;
    return name;
}

} // namespace db
