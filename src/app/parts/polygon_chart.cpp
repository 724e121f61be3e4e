// The polygon outline chart.
#include "app/parts/polygon_chart.h"

#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QPainter>

namespace app {

QChartView* make_polygon_chart(QWidget* parent, const QString& object_name)
{
    auto* chart = new QChart();
    chart->legend()->hide();
    auto* view = new QChartView(chart, parent);
    view->setObjectName(object_name);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(240, 200);
    return view;
}

void draw_polygon_chart(QChartView* view, const polygons::CurrentPolygon& polygon)
{
    QChart* chart = view->chart();
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes())
        chart->removeAxis(axis);
    if (polygon.corners.empty())
        return;
    auto* series = new QLineSeries();
    series->setObjectName(QStringLiteral("Series_boundary"));
    for (const polygons::Corner& corner : polygon.corners)
        series->append(corner.x, corner.y);
    series->append(polygon.corners.front().x, polygon.corners.front().y);
    chart->addSeries(series);
    chart->createDefaultAxes();
}

} // namespace app
