// The X-Y line chart of a polygon's outline (Qt Charts), shared by the query screen and the
// polygon editor: the corners in the polygon's own coordinates, closed back to the first.
#pragma once

#include "polygons/polygon_types.h"

#include <QString>

class QChartView;
class QWidget;

namespace app {

// An empty chart view named `object_name`, ready for draw_polygon_chart.
QChartView* make_polygon_chart(QWidget* parent, const QString& object_name);

// Draws the outline of `polygon` (native corners, then the first corner again) into the chart;
// the axes scale themselves to the data. A polygon without corners leaves the chart empty.
void draw_polygon_chart(QChartView* chart, const polygons::CurrentPolygon& polygon);

} // namespace app
