// Name -> expression lists kept as text files, and the list of normal-gravity formulas the
// reduction applies ("Gravity_Formulas"). The file holds one item per line: the name, one tab,
// the expression; blank lines are ignored. Names and expressions hold no tab or line break.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gravity {

class FormulaList
{
public:
    // A list kept in `path`; empty until loaded.
    explicit FormulaList(std::filesystem::path path);

    // Replaces the items with those of the file; a missing file gives an empty list. Throws
    // core::ProcessingError naming the file and line for a line without a tab, an empty name, a name
    // given twice, or a file that cannot be read.
    void load();
    // Writes every item through a temporary file renamed over the list's file. Throws core::ProcessingError.
    void save() const;

    int size() const { return static_cast<int>(items_.size()); }
    // Adds an item at the end, or replaces the expression of the item with that name. Throws
    // core::ProcessingError for an empty name or a tab or line break in the name or expression.
    void add(std::string name, std::string expression);
    // Index of the item with exactly that name (case counts), or -1.
    int find(std::string_view name) const;
    // The name and expression of an item by index from 0; throws core::ProcessingError when out of range.
    const std::string& name(int index) const;
    const std::string& expression(int index) const;

    const std::filesystem::path& path() const { return path_; }

private:
    const std::pair<std::string, std::string>& item(int index) const;

    std::filesystem::path path_;
    std::vector<std::pair<std::string, std::string>> items_;
};

// The list's file name, in the folder the reduction works in.
inline constexpr const char* gravity_formulas_name = "Gravity_Formulas";

// The three normal-gravity formulas a new list starts with: the International Gravity Formula
// 1930, the Geodetic Reference System 1967 and the 1980 formula, each with the free-air
// gradient 0.308596 mGal/m. "$sGravity" and "$rEm*" are placeholders the caller replaces.
inline constexpr std::array<std::pair<const char*, const char*>, 3> default_gravity_formulas = {{
    {"1930",
     "@l=Latitude/57.29578;FreeAir=$sGravity-978049*(1+0.0052884*(sin(@l)**2)-0.0000059*(sin(2*@l)**2))"
     "+0.308596*$rEm*Elevation;"},
    {"1967",
     "@l=sin(Latitude/57.29578);FreeAir=$sGravity-978031.846*(1+0.005278895*(@l**2)+0.000023462*(@l**4))"
     "+0.308596*$rEm*Elevation;"},
    {"1980",
     "@l=Latitude/57.29578;FreeAir=$sGravity-978032.7*(1+0.0053024*(sin(@l)**2)-0.0000058*(sin(2*@l)**2))"
     "+0.308596*$rEm*Elevation;"},
}};

// Loads "Gravity_Formulas" from the folder; when it holds no item, fills it with the three
// default formulas and saves it. Throws core::ProcessingError.
FormulaList load_gravity_formulas(const std::filesystem::path& folder);

} // namespace gravity
