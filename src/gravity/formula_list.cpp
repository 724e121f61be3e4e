// Reading and writing formula lists. A save writes a temporary file beside the list and
// renames it over, so an interrupted save never leaves half a list.
#include "gravity/formula_list.h"

#include "core/processing_error.h"

#include <fstream>
#include <sstream>
#include <system_error>

namespace gravity {
namespace {

bool has_separator(std::string_view text)
{
    return text.find_first_of("\t\r\n") != std::string_view::npos;
}

std::string read_text(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw core::ProcessingError("The formula list " + path.string() + " cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        throw core::ProcessingError("The formula list " + path.string() + " cannot be read");
    return text.str();
}

} // namespace

FormulaList::FormulaList(std::filesystem::path path) : path_(std::move(path)) { }

void FormulaList::load()
{
    std::error_code error;
    if (!std::filesystem::exists(path_, error)) {
        items_.clear();
        return;
    }
    if (std::filesystem::is_directory(path_, error))
        throw core::ProcessingError("The formula list " + path_.string() + " is a folder");
    std::istringstream text(read_text(path_));
    FormulaList loaded(path_);
    std::string line;
    for (int number = 1; std::getline(text, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos)
            continue;
        const auto tab = line.find('\t');
        const auto at = " at line " + std::to_string(number);
        if (tab == std::string::npos)
            throw core::ProcessingError("The formula list " + path_.string() +
                                        " has no tab between name and expression" + at);
        std::string name = line.substr(0, tab);
        if (name.empty())
            throw core::ProcessingError("The formula list " + path_.string() + " has an item without a name" + at);
        if (loaded.find(name) >= 0)
            throw core::ProcessingError("The formula list " + path_.string() + " names \"" + name + "\" twice" + at);
        loaded.add(std::move(name), line.substr(tab + 1));
    }
    items_ = std::move(loaded.items_);
}

void FormulaList::save() const
{
    std::string text;
    for (const auto& [name, expression] : items_)
        text += name + '\t' + expression + '\n';
    auto temporary = path_;
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            throw core::ProcessingError("The formula list " + path_.string() + " cannot be written");
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path_, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw core::ProcessingError("The formula list " + path_.string() + " cannot be written: " + error.message());
    }
}

void FormulaList::add(std::string name, std::string expression)
{
    if (name.empty() || has_separator(name) || has_separator(expression))
        throw core::ProcessingError(
            "A formula list item needs a name, and neither name nor expression may hold a tab or line break: \"" +
            name + "\"");
    const int index = find(name);
    if (index >= 0) {
        items_[static_cast<std::size_t>(index)].second = std::move(expression);
        return;
    }
    items_.emplace_back(std::move(name), std::move(expression));
}

int FormulaList::find(std::string_view name) const
{
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].first == name)
            return static_cast<int>(i);
    return -1;
}

const std::pair<std::string, std::string>& FormulaList::item(int index) const
{
    if (index < 0 || index >= size())
        throw core::ProcessingError("The formula list " + path_.string() + " has no item " + std::to_string(index));
    return items_[static_cast<std::size_t>(index)];
}

const std::string& FormulaList::name(int index) const
{
    return item(index).first;
}

const std::string& FormulaList::expression(int index) const
{
    return item(index).second;
}

FormulaList load_gravity_formulas(const std::filesystem::path& folder)
{
    FormulaList list(folder / gravity_formulas_name);
    list.load();
    if (list.size() == 0) {
        for (const auto& [name, expression] : default_gravity_formulas)
            list.add(name, expression);
        list.save();
    }
    return list;
}

} // namespace gravity
