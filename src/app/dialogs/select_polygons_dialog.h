// Form_select_polygons ("Select Polygon FIle"): the folder and file lists with the extension
// filter, the preview of the chosen file, the coordinate-system list, "Import" and "Cancel".
// The import itself and the reload of the polygons are the polygons library's work.
#pragma once

#include "core/host.h"
#include "db/session.h"
#include "geodesy/connection.h"
#include "polygons/polygon_types.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

namespace app {

class SelectPolygonsDialog : public QDialog
{
    Q_OBJECT

public:
    // The lists start in `folder` (the open database's folder).
    SelectPolygonsDialog(db::Session& session, geodesy::Connection& connection, polygons::LoadedPolygons& loaded,
                         core::Host& host, const QString& folder, QWidget* parent = nullptr);

    // The preview holds at most this many bytes of the chosen file.
    static constexpr qint64 preview_bytes = 32000;

    void set_folder(const QString& folder);
    QString folder() const { return folder_; }
    // "Import": checks the choices, imports the file, reloads the polygons and closes.
    void import_file();

private:
    void fill_drives();
    void fill_folders();
    void fill_files();
    void preview_file();
    QString file_pattern() const;

    db::Session& session_;
    geodesy::Connection& connection_;
    polygons::LoadedPolygons& loaded_;
    core::Host& host_;
    QString folder_;
    QComboBox* drives_;
    QListWidget* folders_;
    QListWidget* files_;
    QLineEdit* extension_;
    QPlainTextEdit* preview_;
    QComboBox* systems_;
};

} // namespace app
