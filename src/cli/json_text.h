// A minimal JSON writer for the commands' --json summaries: objects and arrays written in
// order, strings escaped, numbers in their shortest exact form.
#pragma once

#include <string>
#include <string_view>

namespace cli {

class JsonText
{
public:
    JsonText& begin_object();
    JsonText& end_object();
    JsonText& begin_array(std::string_view key = {});
    JsonText& end_array();
    JsonText& key(std::string_view key);
    JsonText& value(std::string_view text);
    JsonText& value(const char* text) { return value(std::string_view(text)); }
    JsonText& value(long long number);
    JsonText& value(int number) { return value(static_cast<long long>(number)); }
    JsonText& value(double number);
    JsonText& value(bool flag);
    JsonText& null();
    template <typename T>
    JsonText& field(std::string_view name, const T& v)
    {
        key(name);
        return value(v);
    }
    const std::string& text() const { return text_; }

private:
    void separate();
    std::string text_;
    bool first_ = true;
    bool after_key_ = false;
};

std::string json_quoted(std::string_view text);

} // namespace cli
