// The requirement rows as the run over arrays holds them (MrpArrayRun.h): each
// field read once into a cell that knows what the field gives back once set.
#pragma once

#include "dataset/DataSet.h"
#include "dataset/Field.h"

#include <QString>

#include <cmath>
#include <vector>

namespace mrpcalc {

// What the field holds once set to v, with the error a set would raise.
vk::Variant CoercedFor(const vk::Field &f, const vk::Variant &v);
// The number a numeric field gives back once set to x: decimals keep 15 digits and their
// scale, integers round.
double StoredNumber(const vk::Field &f, double x);
// FTYPE's trimmed text as one digit ("5" → 5), -1 for any other text.
int TypeDigit(const vk::Variant &v);

// A quantity of a requirement row.
struct QtyCell {
    double v = 0; // as the field gives it back
    bool null = true;
    bool set = false;                      // the run set the field
    vk::Variant put;                       // what it was set to last
    double was = 0;                        // what it held before the run
    bool wasNull = true, wasExact = false; // exact: the number is the stored decimal's own
    double n() const { return null ? 0.0 : v; }
    // The field holds what it held before the run (a value set may round to it).
    bool Kept() const
    {
        return wasExact && null == wasNull && (null || (v == was && std::signbit(v) == std::signbit(was)));
    }
};

// A field kept as its value: the type, the dates, ISKQTY.
struct ValueCell {
    vk::Variant cur; // as the field gives it back, and what a set writes (it converts to itself)
    bool set = false;
    // The field holds what it held before the run (the row is not written yet).
    bool Kept(const vk::Variant &was) const
    {
        if (cur.isNullOrUnassigned() || was.isNullOrUnassigned())
            return cur.isNullOrUnassigned() && was.isNullOrUnassigned();
        return cur.type() == was.type() && cur == was;
    }
};

struct ReqRow {
    vk::Bookmark b;
    int parent = -1; // index in the rows
    QString pans, sub, prod, mas, ord, stockKey;
    double bomTotal = 0, phsProTime = 0, prodCycle = 0, pmcsDay = 0;
    QtyCell ordQty, ytQty, pmcYtQty, mrpQty, kQty, qty, pmcQty, pmcaQty, qjmod;
    ValueCell ftype, isKQty, staDate, overDate;
    int typeDigit = -1; // FTYPE's trimmed text as one digit, -1 for any other text
    bool modified = false;
};

// The quantities of a requirement row the run's rules read and set (MrpRules.h).
enum class Quantity { Ord, Yt, PmcYt, Mrp, K, Qty, Pmc, Pmca, Qjmod };

// The requirement row's fields; absent ones are null.
struct ReqFields {
    vk::Field *keys, *pans, *sub, *prod, *mas, *ord, *ftype, *ordQty, *ytQty, *pmcYtQty, *mrpQty, *kQty, *qty, *pmcQty,
        *pmcaQty, *isKQty, *qjmod, *staDate, *overDate, *phsProTime, *prodCycle, *pmcsDay, *bomTotal;
    explicit ReqFields(const vk::DataSet &d);
    vk::Field *Of(Quantity q) const
    {
        switch (q) {
        case Quantity::Ord: return ordQty;
        case Quantity::Yt: return ytQty;
        case Quantity::PmcYt: return pmcYtQty;
        case Quantity::Mrp: return mrpQty;
        case Quantity::K: return kQty;
        case Quantity::Qty: return qty;
        case Quantity::Pmc: return pmcQty;
        case Quantity::Pmca: return pmcaQty;
        case Quantity::Qjmod: return qjmod;
        }
        return nullptr;
    }
};

// The ancestors of a requirement row among the run's rows, parent first (MrpRules.h).
struct RowAncestors {
    const std::vector<ReqRow> &rows;
    int first; // the row's parent
    int First() const { return first; }
    static bool Valid(int a) { return a >= 0; }
    int Next(int a) const { return rows[size_t(a)].parent; }
    int TypeDigit(int a) const { return rows[size_t(a)].typeDigit; }
    const QString &Mas(int a) const { return rows[size_t(a)].mas; }
    const QString &Ord(int a) const { return rows[size_t(a)].ord; }
    const QString &Prod(int a) const { return rows[size_t(a)].prod; }
    const QString &Sub(int a) const { return rows[size_t(a)].sub; }
    double Usage(int a) const { return rows[size_t(a)].bomTotal; }
};

// Appends the result row of requirement row `row` (left in insert state): its line number, its make
// type and every blank data field from the requirement row; ActiveVKI names the requirement's bill
// where FTYPE is 2 or more; PRODVKIS and BOMTOTAL take the product and usage after the pass-through
// levels. A counted `activeRows` (not -1) counts the new row.
void AppendResultRow(vk::DataSet &results, const vk::DataSet &req, vk::Bookmark row, const ReqFields &f,
                     int *activeRows, const QString &product, double usage);

} // namespace mrpcalc
