// Band objects to page items (see BandItems.h).
#include "report/BandItems.h"

#include "report/PagePainter.h"
#include "report/ReportError.h"

#include <QFontMetricsF>
#include <QGuiApplication>

#include <cmath>

namespace vk {

namespace {
// Measured at 10 pixels a millimetre, with the painter's padding; a line of leading is added
// below so descenders are not cut.
double wrappedTextHeight(const QString &text, const ReportFont &f, double widthMm)
{
    // Fonts need the GUI application; a process without one gets a message, not a crash.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        throw ReportError(QStringLiteral("Word-wrapped texts can only be measured in a program with fonts"));
    constexpr double k = 10;
    const QFont font = reportFont(f, k);
    const QFontMetricsF metrics(font);
    const double inner = std::max(1.0, (widthMm - 1.0) * k);
    const QRectF used = metrics.boundingRect(QRectF(0, 0, inner, 1e6), Qt::TextWordWrap, text);
    return (used.height() + metrics.leading()) / k;
}

PageItem baseItem(const ReportObject &o)
{
    PageItem item;
    item.rect = QRectF(o.x, o.y, o.width, o.height);
    item.font = o.font;
    item.align = o.align;
    item.border = o.border;
    item.wordWrap = o.wordWrap;
    item.penWidth = o.penWidth;
    switch (o.kind) {
    case ReportObjectKind::Line: item.kind = PageItem::Kind::Line; break;
    case ReportObjectKind::Box: item.kind = PageItem::Kind::Box; break;
    case ReportObjectKind::Picture: item.kind = PageItem::Kind::Picture; break;
    default: item.kind = PageItem::Kind::Text; break;
    }
    return item;
}
} // namespace

QList<PageItem> bandItems(const Band &band, const BandValues &values)
{
    QList<PageItem> items;
    items.reserve(band.objects.size());
    for (const ReportObject &o : band.objects) {
        PageItem item = baseItem(o);
        switch (o.kind) {
        case ReportObjectKind::Text: item.text = o.text; break;
        case ReportObjectKind::Field:
        case ReportObjectKind::Sum: item.text = values.text(o); break;
        case ReportObjectKind::SystemVariable:
            item.text = o.text;
            item.variable = o.variable;
            item.format = o.format;
            break;
        case ReportObjectKind::Picture: item.image = values.picture(o); break;
        case ReportObjectKind::Line:
        case ReportObjectKind::Box: break;
        }
        items.append(std::move(item));
    }
    return items;
}

QList<PageItem> blankBandItems(const Band &band)
{
    QList<PageItem> items;
    for (const ReportObject &o : band.objects) {
        const bool framed = o.kind == ReportObjectKind::Line || o.kind == ReportObjectKind::Box || o.border;
        if (!framed)
            continue;
        PageItem item = baseItem(o);
        if (item.kind == PageItem::Kind::Picture || item.kind == PageItem::Kind::Text)
            item.kind = PageItem::Kind::Text; // the frame only
        items.append(std::move(item));
    }
    return items;
}

double stretchBandItems(const Band &band, QList<PageItem> &items)
{
    if (!band.stretch || items.size() != band.objects.size())
        return band.height;
    double grow = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const ReportObject &o = band.objects[i];
        PageItem &item = items[i];
        if (!o.wordWrap || item.kind != PageItem::Kind::Text || item.text.isEmpty())
            continue;
        const double needed = wrappedTextHeight(item.text, item.font, item.rect.width());
        if (needed > item.rect.height()) {
            grow = std::max(grow, o.y + needed - band.height);
            item.rect.setHeight(needed);
        }
    }
    if (grow <= 0)
        return band.height;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const ReportObject &o = band.objects[i];
        if (std::abs(o.y + o.height - band.height) < 0.01 && items[i].rect.height() < o.height + grow)
            items[i].rect.setHeight(o.height + grow);
    }
    return band.height + grow;
}

void shiftItems(QList<PageItem> &items, double dx, double dy)
{
    for (PageItem &item : items)
        item.rect.translate(dx, dy);
}

} // namespace vk
