// Paints one laid-out page onto any QPainter: a PDF writer, a printer, or a viewer's image.
#pragma once

#include "report/PreparedReport.h"

#include <QFont>

class QPainter;

namespace vk {

// The page's top-left corner goes to the painter's origin; pixelsPerMm scales everything,
// fonts included, so a zoomed viewer and a 1200 dpi PDF show the same page.
// A report font at a scale: sized in pixels, so the device's own resolution does not scale the
// text a second time.
QFont reportFont(const ReportFont &font, double pixelsPerMm);
Qt::Alignment reportAlignment(TextAlign align);

void paintReportPage(QPainter &painter, const PreparedPage &page, double pixelsPerMm);

} // namespace vk
