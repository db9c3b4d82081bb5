// A report laid out on pages: what each page shows, in millimetres from the paper's corner.
// Painting a page (PagePainter.h) needs nothing else, so pages can be painted in any order and
// as often as a viewer likes.
#pragma once

#include "report/ReportModel.h"

#include <QImage>
#include <QList>
#include <QRectF>

#include <optional>

namespace vk {

struct PageItem {
    enum class Kind : quint8 { Text, Line, Box, Picture };
    Kind kind = Kind::Text;
    QRectF rect; // mm; a line runs from its top-left to its bottom-right corner
    QString text;
    ReportFont font;
    TextAlign align = TextAlign::Left;
    bool border = false;
    bool wordWrap = false; // breaks into lines within the width
    double penWidth = 0.2;
    QImage image;
    std::optional<SystemVariable> variable; // filled in once the pages are counted
    QString format;                         // of a date or time variable
};

struct PreparedPage {
    QList<PageItem> items;
};

struct PreparedReport {
    QString name;
    double width = 210, height = 297; // mm, as printed (landscape already applied)
    QList<PreparedPage> pages;
};

} // namespace vk
