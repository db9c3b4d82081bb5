// Page painting (see PagePainter.h).
#include "report/PagePainter.h"

#include <QPainter>

namespace vk {

Qt::Alignment reportAlignment(TextAlign a)
{
    switch (a) {
    case TextAlign::Center: return Qt::AlignHCenter;
    case TextAlign::Right: return Qt::AlignRight;
    case TextAlign::Left: break;
    }
    return Qt::AlignLeft;
}

QFont reportFont(const ReportFont &f, double pixelsPerMm)
{
    QFont font;
    if (!f.family.isEmpty())
        font.setFamily(f.family);
    font.setPixelSize(std::max(1, qRound(f.size * 25.4 / 72.0 * pixelsPerMm)));
    font.setBold(f.bold);
    font.setItalic(f.italic);
    return font;
}

void paintReportPage(QPainter &painter, const PreparedPage &page, double pixelsPerMm)
{
    painter.save();
    auto px = [pixelsPerMm](const QRectF &mm) {
        return QRectF(mm.x() * pixelsPerMm, mm.y() * pixelsPerMm, mm.width() * pixelsPerMm, mm.height() * pixelsPerMm);
    };
    for (const PageItem &item : page.items) {
        const QRectF r = px(item.rect);
        QPen pen(Qt::black);
        pen.setWidthF(std::max(1.0, item.penWidth * pixelsPerMm));
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        switch (item.kind) {
        case PageItem::Kind::Line: painter.drawLine(r.topLeft(), r.bottomRight()); break;
        case PageItem::Kind::Box: painter.drawRect(r); break;
        case PageItem::Kind::Picture:
            if (!item.image.isNull()) {
                const QSizeF size = QSizeF(item.image.size()).scaled(r.size(), Qt::KeepAspectRatio);
                painter.drawImage(QRectF(r.topLeft(), size), item.image);
            }
            break;
        case PageItem::Kind::Text:
            if (item.border)
                painter.drawRect(r);
            if (!item.text.isEmpty()) {
                painter.setFont(reportFont(item.font, pixelsPerMm));
                const double pad = 0.5 * pixelsPerMm;
                const int wrap = item.wordWrap ? Qt::TextWordWrap : 0;
                painter.drawText(r.adjusted(pad, 0, -pad, 0), reportAlignment(item.align) | Qt::AlignVCenter | wrap,
                                 item.text);
            }
            break;
        }
    }
    painter.restore();
}

} // namespace vk
