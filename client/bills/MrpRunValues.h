// Reading numbers the way the requirement run reads them (blank reads as 0), its
// rounding, and cursor moves by position: shared by the row-by-row run and the run
// over arrays, so that both read and round alike.
#pragma once

#include "calc/Expression.h"
#include "dataset/DataSet.h"

#include <QHash>

#include <optional>

namespace mrpcalc {

inline bool Blank(const vk::Variant &v)
{
    if (v.isNullOrUnassigned())
        return true;
    return v.type() == vk::VariantType::String && v.toString().trimmed().isEmpty();
}

inline double Num(const vk::Variant &v)
{
    return Blank(v) ? 0.0 : v.toDouble();
}

// Num(d.valueAt(b, f)) without the Variant where the stored number converts directly (most
// reads of a run are stored decimals).
inline double NumAt(const vk::DataSet &d, vk::Bookmark b, const vk::Field *f)
{
    if (!f)
        return 0.0;
    if (const std::optional<double> quick = d.quickNumberAt(b, f->index()))
        return *quick;
    return Num(d.valueAt(b, f->index()));
}

inline double Round(int digits, double x)
{
    return static_cast<double>(vk::roundDigits(digits, x));
}

// Cursor moves by position: a row's position is looked up once, since the run edits
// fields that order nothing; a row found elsewhere is looked up again.
class Positions {
public:
    void Build(vk::DataSet &d)
    {
        pos_.clear();
        const int n = d.recordCount();
        for (int i = 0; i < n; ++i)
            pos_.insert(d.rowAt(i).row, i);
    }
    void Go(vk::DataSet &d, vk::Bookmark b)
    {
        if (const auto it = pos_.constFind(b.row); it != pos_.cend()) {
            d.setRecNo(it.value() + 1);
            if (d.bookmark() == b)
                return;
        }
        d.gotoBookmark(b);
        pos_.insert(b.row, d.recNo() - 1);
    }
    void Here(vk::DataSet &d) { pos_.insert(d.bookmark().row, d.recNo() - 1); }

private:
    QHash<quint32, int> pos_;
};

} // namespace mrpcalc
