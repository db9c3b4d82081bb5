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
    if (double quick; d.quickNumberAt(b, f->index(), quick))
        return quick;
    return Num(d.valueAt(b, f->index()));
}

// The production extra a row starts from when the parameters are not loaded: the first one seen
// for the row is kept.
inline double BaseExtra(QHash<quint32, double> *base, vk::Bookmark b, double now)
{
    if (!base)
        return now;
    if (const auto it = base->constFind(b.row); it != base->cend())
        return it.value();
    base->insert(b.row, now);
    return now;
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

// The item list's fields a run reads, and its rows by item key (the first row of a key wins).
struct ItemIndex {
    QHash<QString, vk::Bookmark> rows;
    vk::Field *madeType = nullptr, *roundInt = nullptr, *qjmod = nullptr;
};

inline ItemIndex IndexItems(vk::DataSet *items, const QString &keyField)
{
    ItemIndex index;
    if (!items || !items->active())
        return index;
    const vk::Field *key = items->findField(keyField);
    index.madeType = items->findField(QStringLiteral("MADETYPE"));
    index.roundInt = items->findField(QStringLiteral("Roundint"));
    index.qjmod = items->findField(QStringLiteral("QJMOD"));
    if (!key)
        return index;
    for (const vk::Bookmark b : items->allRows()) {
        const QString k = items->valueAt(b, key->index()).toString();
        if (!index.rows.contains(k))
            index.rows.insert(k, b);
    }
    return index;
}

// One row of an item's planning parameters: MINQTY, MAXQTY and MUQTY.
struct QtyBand {
    double min, max, extra;
};

// The items' planning bands by item key; nullopt when the parameters lack a field the run reads.
inline std::optional<QHash<QString, std::vector<QtyBand>>> IndexBands(vk::DataSet *p)
{
    if (!p || !p->active())
        return std::nullopt;
    const vk::Field *vki = p->findField(QStringLiteral("VKI"));
    const vk::Field *min = p->findField(QStringLiteral("MINQTY"));
    const vk::Field *max = p->findField(QStringLiteral("MAXQTY"));
    const vk::Field *mu = p->findField(QStringLiteral("MUQTY"));
    if (!vki || !min || !max || !mu)
        return std::nullopt;
    QHash<QString, std::vector<QtyBand>> bands;
    for (const vk::Bookmark b : p->allRows())
        bands[p->valueAt(b, vki->index()).toString()].push_back(
            {Num(p->valueAt(b, min->index())), Num(p->valueAt(b, max->index())), Num(p->valueAt(b, mu->index()))});
    return bands;
}

// The result list's fields a run writes; OLDQTY only where QTY is there too.
struct ResultFields {
    vk::Field *ordQty = nullptr, *ytQty = nullptr, *mrpQty = nullptr, *qty = nullptr, *staDate = nullptr,
              *overDate = nullptr, *qjmod = nullptr, *ftype = nullptr, *prodvkis = nullptr, *bomTotal = nullptr;
    vk::Field *oldQty = nullptr, *lQty = nullptr, *boQty = nullptr;
    vk::Field *mas = nullptr, *ord = nullptr, *prod = nullptr, *sub = nullptr;
};

inline ResultFields FindResultFields(const vk::DataSet &r)
{
    auto f = [&](const char *n) { return r.findField(QString::fromLatin1(n)); };
    ResultFields res{f("ORDQTY"),   f("YTQTY"), f("MRPQTY"), f("QTY"),      f("STADATE"),
                     f("OVERDATE"), f("QJMOD"), f("FTYPE"),  f("PRODVKIS"), f("BOMTOTAL")};
    res.oldQty = res.qty ? f("OLDQTY") : nullptr;
    res.lQty = f("LQTY");
    res.boQty = f("BOQTY");
    res.mas = f("MASVKI");
    res.ord = f("ORDVKI");
    res.prod = f("PRODVKI");
    res.sub = f("SUBVKI");
    return res;
}

} // namespace mrpcalc
