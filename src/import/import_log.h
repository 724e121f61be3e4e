// The import log: the multi-line text of the import screen that an import writes its
// progress into. The screen owns the box and implements this sink; the core only appends.
// TextImportLog keeps the text in memory for tests and the batch program.
#pragma once

#include <string>
#include <string_view>

namespace import {

class ImportLog
{
public:
    virtual ~ImportLog() = default;
    // Empties the log.
    virtual void clear() = 0;
    // Makes the log visible (it covers the selection lists on the screen).
    virtual void show() = 0;
    // Appends text to the end; "\n" is a line break.
    virtual void append(std::string_view text) = 0;
};

class TextImportLog : public ImportLog
{
public:
    void clear() override { text_.clear(); }
    void show() override { visible_ = true; }
    void append(std::string_view text) override { text_ += text; }

    const std::string& text() const { return text_; }
    bool visible() const { return visible_; }

private:
    std::string text_;
    bool visible_ = false;
};

} // namespace import
