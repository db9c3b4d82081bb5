// The slices of a top-N pie: the N largest values and one "其它" slice that
// holds the sum of the rest.
#pragma once

#include <QList>
#include <QString>

struct PieSlice {
    QString label;
    double value = 0;
};

inline const QString OtherSliceLabel = QStringLiteral(u"其它");

// The n largest slices, largest first (equal values keep their order), then
// "其它" with the sum of the rest when any rest is left; every row when n < 1.
QList<PieSlice> TopSlices(QList<PieSlice> rows, int n);
