// The run's rules (see MrpRules.h): what is read once per run.
#include "mrp/MrpRules.h"

namespace mrpcalc {

// Summary mode is on only when the header's MODE is 2. A missing header or field reads as 0. Bands
// count as loaded only when IndexBands gives a value.
Rules::Rules(const MrpCalcInput &in, const ReqFields &f)
    : in_(in)
    , f_(f)
    , items_(IndexItems(in.Items, in.ItemKeyField))
{
    if (auto bands = IndexBands(in_.Params)) {
        bands_ = std::move(*bands);
        paramsLoaded_ = true;
    }
    summary_ = HeaderNumber(QStringLiteral("MODE")) == 2;
    headerQjmod_ = HeaderNumber(QStringLiteral("QJMOD"));
}

double Rules::HeaderNumber(const QString &name) const
{
    const vk::Field *f = in_.Header ? in_.Header->findField(name) : nullptr;
    return f ? Num(f->value()) : 0.0;
}

// Reads the header flag "ISNot" + type + "KQTY", so digit 3 reads "ISNot3KQTY". Answers are cached
// per digit in noStockByDigit_ (negative meaning not yet read), or per trimmed type text for types
// with no digit.
bool Rules::NoStockFor(const vk::Variant &type) const
{
    auto set = [&](const QString &text) {
        const vk::Field *no = in_.Header->findField(QStringLiteral("ISNot") + text + QStringLiteral("KQTY"));
        return no && no->asBoolean();
    };
    if (const int digit = TypeDigit(type); digit >= 0) {
        signed char &known = noStockByDigit_[digit];
        if (known < 0)
            known = set(QString::number(digit)) ? 1 : 0;
        return known == 1;
    }
    const QString text = type.toString().trimmed();
    const auto it = noStock_.constFind(text);
    if (it != noStock_.cend())
        return it.value();
    const bool on = set(text);
    noStock_.insert(text, on);
    return on;
}

ResultPending ReadResult(const vk::DataSet &r, vk::Bookmark row, const ResultFields &res)
{
    const auto at = [&](const vk::Field *x) { return x ? r.valueAt(row, x->index()) : vk::Variant::null(); };
    ResultPending p;
    p.ord = NumAt(r, row, res.ordQty);
    p.yt = NumAt(r, row, res.ytQty);
    p.mrp = NumAt(r, row, res.mrpQty);
    p.qty = NumAt(r, row, res.qty);
    p.sta = at(res.staDate);
    p.over = at(res.overDate);
    // Marks that the dates came from the stored row. A missing date field reads as null.
    p.datesRead = true;
    return p;
}

} // namespace mrpcalc
