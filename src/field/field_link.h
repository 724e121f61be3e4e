// What the field routines share: the open field database with its kept recordsets (the
// field layer owns them from open_brackfell to close_brackfell), the upload screen as the
// routines see it (a report box and the file lists), and the context an action runs in.
#pragma once

#include "core/clock.h"
#include "core/host.h"
#include "db/engine/database.h"
#include "db/session.h"
#include "field/brackfell_tables.h"
#include "geodesy/connection.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace field {

// The open field database.
struct FieldLink
{
    std::unique_ptr<db::Database> database;
    BrackfellTables tables;
    // The code of the step of the last open (see BrackfellTables); 0 after a complete open.
    int progress_code = 0;

    bool is_open() const { return database != nullptr; }
};

// The upload screen as the routines see it. The screen implements it with its widgets;
// TextUploadView keeps everything in memory for tests and the batch program.
class UploadView
{
public:
    virtual ~UploadView() = default;
    // The report frame's text box: emptied, shown, appended to ("\r\n" ends a line).
    virtual void clear_report() = 0;
    virtual void show_report() = 0;
    virtual void append_report(std::string_view text) = 0;
    // The file grid, file box and readings grid are emptied; "Download Lookup Tables" is the
    // one action left enabled (the field database holds no reading any more).
    virtual void show_no_files() = 0;
    // Lets the screen repaint.
    virtual void refresh() = 0;
};

class TextUploadView : public UploadView
{
public:
    void clear_report() override { report_.clear(); }
    void show_report() override { report_visible_ = true; }
    void append_report(std::string_view text) override { report_ += text; }
    void show_no_files() override { ++emptied_; }
    void refresh() override { ++refreshes_; }

    const std::string& report() const { return report_; }
    bool report_visible() const { return report_visible_; }
    int times_emptied() const { return emptied_; }
    int refreshes() const { return refreshes_; }

private:
    std::string report_;
    bool report_visible_ = false;
    int emptied_ = 0;
    int refreshes_ = 0;
};

// Everything an action of the upload screen works with. `files` is the file list of the
// screen, in list order. base_method is the reduction's remembered choice (kept between runs
// by the caller).
struct FieldContext
{
    db::Session& session;
    FieldLink& link;
    geodesy::Connection& connection;
    core::Host& host;
    UploadView& view;
    const core::Clock& clock;
    std::vector<std::string> files;
    std::filesystem::path reduction_folder;
    int base_method = 0;
};

} // namespace field
