// TMtoBill, the kit expansion of "合并到表": the source lines become kit lines
// (whole kits covering the asked quantities, through a bill of materials) and
// component lines (what those kits hold, and their surplus over what is asked).
#include "bills/BillMergeRun.h"

#include "connection/UnitServer.h"
#include "engine/MetadataLookups.h"
#include "grid/GridColumns.h"
#include "protocol/SqlQuote.h"

#include <QPointer>

#include <cmath>

namespace {

// Holds the definition's named values, each read from the parameter text by GetParamValue and
// trimmed; the grids, fields and the bill-of-materials query below are all found through these
// names.
struct KitParams {
    explicit KitParams(const QString &t)
    {
        auto v = [&](const char *key) { return GetParamValue(t, QString::fromLatin1(key)).trimmed(); };
        bomSql = v("BOMSQL");
        bomKit = v("BOMTMKEY");
        bomPart = v("BOMTMPROD");
        bomQty = v("BOMQTY");
        tmBill = v("TMBill");
        tmKey = v("TMBillKeyS");
        tmQty = v("TMBillQty");
        toBill = v("ToBill");
        toKey = v("ToBillKeyS");
        toQty = v("ToBillQty");
        toKQty = v("ToBillKQty");
        toPKey = v("ToBillPKeyS");
        toLKey = v("ToBillLKeyS");
        fromBill = v("FromBill");
        fromKey = v("FromBillKeyS");
        fromQty = v("FromBillQty");
        fromPKey = v("FromBillPKeyS");
    }
    QString bomSql, bomKit, bomPart, bomQty, tmBill, tmKey, tmQty, toBill, toKey, toQty, toKQty, toPKey, toLKey,
        fromBill, fromKey, fromQty, fromPKey;
};

// A filter term comparing a field's text with a literal; quotes inside are doubled.
QString TextIs(const QString &field, const QString &value)
{
    return field + QStringLiteral("=") + QuotedSql(value);
}

// Whole kits for a quantity: the quotient is rounded to 9 places first, so 2.1 / 0.3 asks 7 kits, not 8.
int Kits(double qty, double perKit)
{
    // A second case: 10 / 3 gives 3.333333333, which rounds up to 4 whole kits.
    return static_cast<int>(std::ceil(std::round(qty / perKit * 1e9) / 1e9));
}

} // namespace

void TFBILL::TMtoBill(const QString &params, MergeRun &run)
{
    using merge::Num;
    const KitParams p(params);

    // The definition, checked whole before the bill of materials is read.
    vk::DataGrid &kitGrid = run.Grid(QStringLiteral("TMBill"), p.tmBill);
    vk::DataGrid &partGrid = run.Grid(QStringLiteral("ToBill"), p.toBill);
    vk::DataGrid &fromGrid = run.Grid(QStringLiteral("FromBill"), p.fromBill);
    vk::DataSet &kits = *kitGrid.dataSet();
    vk::DataSet &parts = *partGrid.dataSet();
    vk::DataSet &from = *fromGrid.dataSet();
    // The loop over source lines adds and edits lines in the kit and component grids while it
    // walks, so all three roles need their own data set.
    if (&kits == &parts || &kits == &from || &parts == &from)
        throw MergeDefinitionError(QStringLiteral(u"TMBill、ToBill 与 FromBill 须为三个不同的表格"));
    vk::Field &kitKey = MergeRun::Need(kits, QStringLiteral("TMBillKeyS"), p.tmKey);
    vk::Field &kitQty = MergeRun::Need(kits, QStringLiteral("TMBillQty"), p.tmQty);
    vk::Field &partKey = MergeRun::Need(parts, QStringLiteral("ToBillKeyS"), p.toKey);
    vk::Field &partQty = MergeRun::Need(parts, QStringLiteral("ToBillQty"), p.toQty);
    vk::Field &partKQty = MergeRun::Need(parts, QStringLiteral("ToBillKQty"), p.toKQty);
    // An empty ToBillPKeyS turns off filling the second key of new component lines; the source's
    // FromBillPKeyS is required only when that key is set.
    vk::Field *partPKey =
        p.toPKey.isEmpty() ? nullptr : &MergeRun::Need(parts, QStringLiteral("ToBillPKeyS"), p.toPKey);
    vk::Field &fromKey = MergeRun::Need(from, QStringLiteral("FromBillKeyS"), p.fromKey);
    vk::Field &fromQty = MergeRun::Need(from, QStringLiteral("FromBillQty"), p.fromQty);
    vk::Field &fromVki = MergeRun::Need(from, QStringLiteral("FromBill"), QStringLiteral("VKI"));
    if (partPKey)
        MergeRun::Need(from, QStringLiteral("FromBillPKeyS"), p.fromPKey);
    if (p.bomSql.isEmpty())
        throw MergeDefinitionError(QStringLiteral(u"BOMSQL 为空"));

    // If neither the proxy nor the server proxy is set, the run stops before it changes any line.
    TKQW *proxy = Proxy ? Proxy : ServerProxy;
    if (!proxy)
        throw vk::AbortError();
    vk::DataSet bom;
    {
        // The window may close while the server answers, so the run stops if it is gone or closed.
        const QPointer<TFBILL> alive(this);
        const vk::Variant rows = proxy->OpenData(p.bomSql);
        if (!alive || Closed())
            throw vk::AbortError();
        if (rows.isNullOrUnassigned())
            throw MergeDefinitionError(QStringLiteral(u"BOMSQL 没有返回数据"));
        bom.setData(rows.toBytes());
    }
    vk::Field &bomKit = MergeRun::Need(bom, QStringLiteral("BOMTMKEY"), p.bomKit);
    vk::Field &bomPart = MergeRun::Need(bom, QStringLiteral("BOMTMPROD"), p.bomPart);
    vk::Field &bomQty = MergeRun::Need(bom, QStringLiteral("BOMQTY"), p.bomQty);
    // Filters the bill of materials to rows for one component and stays on the first of them; it
    // is true only if exactly one kit holds the component, and then bomKit and bomQty read that
    // row. The filter stays set after the call.
    auto onlyPart = [&](const QString &part) {
        bom.setFilter(TextIs(p.bomPart, part));
        bom.setFiltered(true);
        bom.first();
        return bom.recordCount() == 1;
    };
    // A kit whose used component counts 0 per kit cannot be divided into: refused before any change.
    for (from.first(); !from.eof(); from.next())
        if (onlyPart(fromKey.asString()) && Num(bomQty) == 0)
            throw MergeRefusal(
                QStringLiteral(u"套件“%1”中“%2”的每套用量为 0，不能展开！").arg(bomKit.asString(), bomPart.asString()));

    // Every kit and component quantity is set to 0 first, so the totals below are rebuilt from the
    // source lines alone; run.Call follows each value that is set.
    for (kits.first(); !kits.eof(); kits.next()) {
        run.Step(kits);
        kits.edit();
        kitQty.setValue(0);
        run.Call(&kitGrid, kitQty.fieldName());
        kits.post();
    }
    for (parts.first(); !parts.eof(); parts.next()) {
        run.Step(parts);
        parts.edit();
        partQty.setValue(0);
        run.Call(&partGrid, partQty.fieldName());
        partKQty.setValue(0);
        run.Call(&partGrid, partKQty.fieldName());
        parts.post();
    }

    // What the source lines left to the loose pass: lines covered by a kit count 0 there.
    vk::DataSet left;
    // The copy starts with the source's quantities. A line that one kit covers gets 0 in it, so
    // only loose lines reach the last loop.
    left.setData(from.data());
    vk::Field &leftQty = left.fieldByName(p.fromQty);
    for (from.first(); !from.eof(); from.next()) {
        run.Step(from);
        const QString item = fromKey.asString();
        if (!onlyPart(item))
            continue;
        const vk::Variant kit = bomKit.value();
        const double perKit = Num(bomQty);
        const double asked = Num(fromQty);
        if (left.locate(QStringLiteral("VKI"), fromVki.value())) {
            left.edit();
            leftQty.setValue(0);
            left.post();
        }
        int added = 0;
        // Worked example: asked 10 at 3 per kit with no kit line gives a new line of 4 kits. The
        // item then holds 12, and its surplus is 12 - 10 = 2. A later line asking 1 of the same
        // item finds surplus 2 ≥ 1 and adds 0 kits. A line asking 5 would instead add Kits(3, 3) =
        // 1.
        if (kits.locate(p.tmKey, kit)) {
            kits.edit();
            // Without the item's component line its surplus counts 0.
            const double surplus = parts.locate(p.toKey, fromKey.value()) ? Num(partKQty) : 0;
            if (surplus < asked) {
                added = Kits(asked - surplus, perKit);
                kitQty.setValue(Num(kitQty) + added);
                run.Call(&kitGrid, kitQty.fieldName());
            }
        } else {
            // A new kit line covers the whole asked quantity, because there is no surplus to count
            // yet.
            kits.append();
            kitKey.setValue(kit);
            run.Call(&kitGrid, kitKey.fieldName());
            added = Kits(asked, perKit);
            kitQty.setValue(added);
            run.Call(&kitGrid, kitQty.fieldName());
        }
        kits.post();

        // This filter replaces the one onlyPart set, so the loop walks every component of this
        // kit. The next source line's onlyPart sets its own filter again.
        bom.setFilter(TextIs(p.bomKit, kit.toString()));
        for (bom.first(); !bom.eof(); bom.next()) {
            run.Step(bom);
            const vk::Variant part = bomPart.value();
            // Only the kits added for this source line count. With added 0 every component gains
            // 0, but its line is still posted.
            const double held = added * Num(bomQty);
            if (parts.locate(p.toKey, part)) {
                parts.edit();
                partQty.setValue(Num(partQty) + held);
                partKQty.setValue(Num(partKQty) + held);
            } else {
                parts.append();
                partKey.setValue(part);
                run.Call(&partGrid, partKey.fieldName());
                if (partPKey) {
                    // Takes the second key first from a source line with this component; if that
                    // is empty, it takes VKI from the column's lookup list through ToBillLKeyS. It
                    // is set only if one of them is non-empty.
                    vk::Variant v = from.lookup(p.fromKey, part, p.fromPKey);
                    const int column = partGrid.columns().indexOfField(p.toPKey);
                    const vk::DataSet *list = column >= 0 ? partGrid.columns().at(column).lookup.list : nullptr;
                    if (v.isNullOrUnassigned() || v.toString().isEmpty())
                        if (list && list->findField(p.toLKey) && list->findField(QStringLiteral("VKI")))
                            v = list->lookup(p.toLKey, part, QStringLiteral("VKI"));
                    if (!v.isNullOrUnassigned() && !v.toString().isEmpty()) {
                        partPKey->setValue(v);
                        run.Call(&partGrid, partPKey->fieldName());
                    }
                }
                partQty.setValue(held);
                partKQty.setValue(held);
            }
            // The source item's own line subtracts what was asked, so its KQty keeps only the
            // kits' surplus.
            if (partKey.asString() == item)
                partKQty.setValue(Num(partKQty) - asked);
            run.Call(&partGrid, partQty.fieldName());
            run.Call(&partGrid, partKQty.fieldName());
            parts.post();
        }
    }

    // Loose lines (no single kit holds their item) take their quantity off their component's surplus.
    for (left.first(); !left.eof(); left.next()) {
        // A loose line (no single kit holds its item) with a positive quantity takes it off its
        // component's surplus. It is skipped if no component line has its item.
        const double asked = Num(leftQty);
        if (asked <= 0 || !parts.locate(p.toKey, left.fieldByName(p.fromKey).value()))
            continue;
        parts.edit();
        partKQty.setValue(Num(partKQty) - asked);
        run.Call(&partGrid, partKQty.fieldName());
        parts.post();
    }
}
