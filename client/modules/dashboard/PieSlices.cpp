// Cutting a pie's rows to its top N and the rest.
#include "modules/dashboard/PieSlices.h"

#include <algorithm>

QList<PieSlice> TopSlices(QList<PieSlice> rows, int n)
{
    std::stable_sort(rows.begin(), rows.end(), [](const PieSlice &a, const PieSlice &b) { return a.value > b.value; });
    if (n < 1 || rows.size() <= n)
        return rows;
    PieSlice other{OtherSliceLabel, 0};
    for (qsizetype i = n; i < rows.size(); ++i)
        other.value += rows.at(i).value;
    rows.resize(n);
    rows.append(other);
    return rows;
}
