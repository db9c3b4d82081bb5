// A band's objects turned into page items: the caller says what each data-bound object shows.
#pragma once

#include "report/PreparedReport.h"

#include <functional>

namespace vk {

struct BandValues {
    std::function<QString(const ReportObject &)> text;   // Field, Sum
    std::function<QImage(const ReportObject &)> picture; // Picture
};

// Items of the band, placed from the band's top-left corner (shiftItems puts them on the page).
// System variables keep their prefix as text until the pages are counted.
QList<PageItem> bandItems(const Band &band, const BandValues &values);
// A blank row of the band: its lines, boxes and frames without any text or picture.
QList<PageItem> blankBandItems(const Band &band);
// A stretching band's height where it prints: word-wrapped texts that need more lines than
// their height grow, and the band with them; objects that reach the band's bottom grow as much,
// so the cells of a row stay one height. Returns the band's height (unchanged without stretch).
double stretchBandItems(const Band &band, QList<PageItem> &items);
// Moves items down by dy and right by dx.
void shiftItems(QList<PageItem> &items, double dx, double dy);

} // namespace vk
