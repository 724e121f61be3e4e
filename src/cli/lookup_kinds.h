// The name tables a command names by kind ("operator", "map-sheet", ...): listing their names,
// adding names, and finding a row's ID by the name a user sees, without regard to case. An
// unknown name is refused with the list of the valid ones.
#pragma once

#include "db/engine/database.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct LookupKind
{
    const char* kind; // as written on the command line
    const char* table; // bracketed
    const char* name_field;
    const char* plural; // for messages: "operators"
    bool addable; // "lookup add" may add names (the others have commands of their own)
};

const std::vector<LookupKind>& lookup_kinds();
// The kind of that name; refused (with the kinds) when there is none.
const LookupKind& lookup_kind(std::string_view kind);

struct NamedRow
{
    int id = 0;
    std::string name;
};

// The rows of a kind in ID order.
std::vector<NamedRow> named_rows(db::Database& database, const LookupKind& kind);
// The ID of the row whose name equals `name` regardless of case.
std::optional<int> find_named_row(db::Database& database, const LookupKind& kind, std::string_view name);
// As find_named_row; an unknown name is refused, listing the valid names.
int require_named_row(db::Database& database, std::string_view kind, std::string_view name);

// Refuses a name that is not among `known`: "There is no <what> "<name>"; the <plural> are: "a", "b"."
// or, when there are none, "...; <when_none>.".
[[noreturn]] void refuse_unknown(const std::string& what, std::string_view name, const std::string& plural,
                                 const std::vector<std::string>& known, const std::string& when_none);

// Extra fields of a new row (a map's number, a licence's details), by field name.
struct ExtraField
{
    std::string field;
    std::string value;
};
// Adds a name; a name that exists already (in any case) is refused. Returns the new row's ID.
int add_named_row(db::Database& database, const LookupKind& kind, const std::string& name,
                  const std::vector<ExtraField>& extra = {});

} // namespace cli
