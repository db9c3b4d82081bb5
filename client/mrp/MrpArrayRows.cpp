// Requirement row cells of the run over arrays (see MrpArrayRows.h).
#include "mrp/MrpArrayRows.h"

#include "mrp/MrpRunValues.h"

#include <optional>

namespace mrpcalc {

using vk::Field;
using vk::FieldType;
using vk::Variant;

namespace {

// What a decimal field of the scale (0: any) gives back for x when x is n / 10^k for some k up
// to six, below 10^15: that decimal, rounded half away from zero to the scale, which reads back
// as its own nearest double. Nothing for any other x.
std::optional<double> ShortDecimal(double x, int scale)
{
    static constexpr double Powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
    static constexpr qint64 Whole[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    for (int k = 0; k <= 6; ++k) {
        const double n = std::nearbyint(x * Powers[k]);
        if (std::fabs(n) >= 1e15)
            return std::nullopt;
        if (n / Powers[k] != x)
            continue;
        if (scale <= 0 || k <= scale)
            return x == 0 ? 0.0 : x;
        // The digits past the scale go; the first of them decides.
        const qint64 digits = static_cast<qint64>(std::fabs(n)), cut = Whole[k - scale];
        const qint64 kept = digits / cut + (digits % cut * 2 >= cut ? 1 : 0);
        const double v = static_cast<double>(kept) / Powers[scale];
        return kept == 0 ? 0.0 : (n < 0 ? -v : v);
    }
    return std::nullopt;
}

} // namespace

// What the field holds once set to v, with the error a set would raise.
Variant CoercedFor(const Field &f, const Variant &v)
{
    try {
        return vk::coerceToFieldType(f.dataType(), v, f.size());
    } catch (const vk::VariantError &e) {
        throw vk::DataSetError(QStringLiteral("Field '%1': %2").arg(f.fieldName(), e.message()));
    }
}

// The number a numeric field gives back once set to x.
double StoredNumber(const Field &f, double x)
{
    switch (f.dataType()) {
    case FieldType::Float:
        if (!std::isnan(x))
            return x;
        break;
    case FieldType::Bcd:
    case FieldType::FmtBcd:
        if (const std::optional<double> v = ShortDecimal(x, f.size()))
            return *v;
        break;
    default: break;
    }
    return mrpcalc::Num(CoercedFor(f, Variant(x)));
}

// FTYPE's trimmed text as one digit ("5" → 5), -1 for any other text.
int TypeDigit(const Variant &v)
{
    if (v.type() == vk::VariantType::Int) {
        const qint64 i = v.toInt64();
        return i >= 0 && i <= 9 ? static_cast<int>(i) : -1;
    }
    const QString t = v.toString().trimmed();
    return t.size() == 1 && t[0] >= u'0' && t[0] <= u'9' ? t[0].unicode() - u'0' : -1;
}

ReqFields::ReqFields(const vk::DataSet &d)
{
    auto f = [&](const char *n) { return d.findField(QString::fromLatin1(n)); };
    keys = f("keys"), pans = f("pans"), sub = f("SUBVKI"), prod = f("PRODVKI"), mas = f("MASVKI"), ord = f("ORDVKI"),
    ftype = f("FTYPE"), ordQty = f("ORDQTY"), ytQty = f("YTQTY"), pmcYtQty = f("PMCYTQTY"), mrpQty = f("MRPQTY"),
    kQty = f("KQTY"), qty = f("QTY"), pmcQty = f("PMCQTY"), pmcaQty = f("PMCAQTY"), isKQty = f("ISKQTY"),
    qjmod = f("QJMOD"), staDate = f("STADATE"), overDate = f("OVERDATE"), phsProTime = f("PHSPROTIME"),
    prodCycle = f("PRODCYCLE"), pmcsDay = f("PMCSDAY"), bomTotal = f("BOMTOTAL");
}

void AppendResultRow(vk::DataSet &results, const vk::DataSet &req, vk::Bookmark row, const ReqFields &f,
                     int *activeRows, const QString &product, double usage)
{
    const auto value = [&](const vk::Field *from) {
        return from ? req.valueAt(row, from->index()) : vk::Variant::null();
    };
    const auto rf = [&](const char *n) { return results.findField(QString::fromLatin1(n)); };
    if (activeRows && *activeRows != -1)
        ++*activeRows;
    const int count = results.recordCount();
    results.append();
    if (vk::Field *x = rf("FEntryID"))
        x->setValue(vk::Variant(count + 1));
    if (vk::Field *x = rf("QJMOD"); x && f.qjmod)
        x->setValue(value(f.qjmod));
    for (int i = 0; i < results.fieldCount(); ++i) {
        vk::Field &x = results.field(i);
        if (x.fieldKind() != vk::FieldKind::Data || !Blank(x.value()))
            continue;
        if (const vk::Field *from = req.findField(x.fieldName()))
            x.setValue(value(from));
    }
    if (vk::Field *x = rf("ActiveVKI"); x && NumAt(req, row, f.ftype) >= 2)
        x->setValue(value(f.mas));
    if (vk::Field *x = rf("PRODVKIS"))
        x->setValue(vk::Variant(product));
    if (vk::Field *x = rf("BOMTOTAL"))
        x->setValue(vk::Variant(usage));
}

} // namespace mrpcalc
