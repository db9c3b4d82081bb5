// "自动填充"'s panel cutting: the lines of one grid need panels, the stored
// board query and the lines' own leftover boards supply them. The grids are
// read into the plain planner of PanelCut.h and its plan written back: each
// line's panels and cost, and the board-issue grid (stock boards taken, then
// the boards left over coming back).
#include "bills/UBill.h"

#include "bills/PanelCut.h"
#include "common/Captions.h"
#include "connection/UnitServer.h"
#include "dataset/Field.h"
#include "engine/BillQuery.h"
#include "engine/MetadataLookups.h"
#include "forms/MessageBox.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"

#include <QPointer>
#include <QScopeGuard>

namespace {

QStringList Items(const QString &list)
{
    return list.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// The values of the fields on the current row, and a text that compares them.
vk::VariantList Values(const vk::DataSet &ds, const QStringList &fields)
{
    vk::VariantList out;
    for (const QString &f : fields)
        out.push_back(ds.fieldByName(f).value());
    return out;
}

QString KeyOf(const vk::VariantList &values)
{
    QStringList parts;
    for (const vk::Variant &v : values)
        parts << v.toString();
    return parts.join(QChar(0x1f));
}

double FieldNumber(const vk::DataSet &ds, const QString &field)
{
    return ds.fieldByName(field).asFloat();
}

} // namespace

void TFBILL::OnAutoPCBKL(const QString &params, AutoFillFlags &flags)
{
    auto P = [&](const char *key) { return GetParamValue(params, QString::fromLatin1(key)); };
    vk::DataGrid *sourceGrid = DetailGrid(P("SDataSet"));
    vk::DataGrid *issueGrid = DetailGrid(P("ToDataSet"));
    vk::DataSet *source = sourceGrid ? sourceGrid->dataSet() : nullptr;
    vk::DataSet *issue = issueGrid ? issueGrid->dataSet() : nullptr;
    if (!source || !issue)
        throw vk::DataSetError(QStringLiteral("grid %1 or %2 not found").arg(P("SDataSet"), P("ToDataSet")));

    // The board query is the only wait; nothing is held across it.
    vk::DataSet boardList;
    {
        const QPointer<TFBILL> alive(this);
        TKQW *proxy = Proxy ? Proxy : ServerProxy;
        if (!proxy)
            throw vk::DataSetError(QStringLiteral("no server"));
        const vk::Variant packet = RunQueryBill(
            *proxy, QStringLiteral("QueryBill:") + P("SBLQUERY") + QStringLiteral(",SetFileds:VKI,"), &Cds1_, nullptr);
        if (!alive)
            return;
        boardList.setData(packet.toBytes());
    }

    int skipped = 0;
    const QPointer<TFBILL> alive(this);
    {
        const bool longUp = BeginLongUp();
        Lock();
        // The source lines are seen whole for the run and get their links back on every path.
        vk::DataSet *const master = source->masterSource();
        const QString masterFields = source->masterFields(), indexFields = source->indexFieldNames(),
                      indexName = source->indexName(), filter = source->filter();
        const bool filtered = source->filtered();
        auto restore = qScopeGuard([&] {
            if (!alive)
                return;
            UnLock();
            if (source->state() == vk::DataSetState::Edit || source->state() == vk::DataSetState::Insert)
                source->cancel();
            source->setFiltered(false);
            source->setFilter(filter);
            source->setIndexName(indexName);
            if (indexName.isEmpty())
                source->setIndexFieldNames(indexFields);
            for (const vk::IndexDef &d : source->indexDefs())
                if (d.name == QLatin1String("Stor_1")) {
                    source->deleteIndex(d.name);
                    break;
                }
            source->setMasterFields(masterFields);
            source->setMasterSource(master);
            source->setFiltered(filtered);
            source->enableControls();
            issue->enableControls();
            if (longUp)
                EndLongUp();
        });
        // The grids follow the run once, at its end.
        source->disableControls();
        issue->disableControls();
        source->setMasterSource(nullptr);
        source->setMasterFields(QString());
        source->setFiltered(false);

        const QStringList sKeys = Items(P("SKeyBL")), lKeys = Items(P("LKeyBL")), bKeys = Items(P("BKeyBL"));
        const QString SLong = P("SLong"), SWidth = P("SWidth"), SPNLQty = P("SPNLQty"), XYQty = P("XYQty"),
                      TBLPNLCost = P("TBLPNLCost"), LBLPNLQty = P("LBLPNLQty"), KPNLPrice = P("KPNLPrice");
        const QString LLong = P("LLong"), LWidth = P("LWidth"), LLQty = P("LLQty"), LPRICE = P("LPRICE"),
                      LStor = P("LStor");
        QHash<QString, vk::VariantList> keyValues; // material key -> the values an issue line takes

        // Boards of the stored query, then the lines' own leftover boards.
        std::vector<panelcut::Board> boards;
        for (boardList.first(); !boardList.eof(); boardList.next()) {
            const vk::VariantList values = Values(boardList, lKeys);
            const QString key = KeyOf(values);
            keyValues.insert(key, values);
            boards.push_back({FieldNumber(boardList, LLong), FieldNumber(boardList, LWidth),
                              boardList.fieldByName(LLQty).asInteger(), FieldNumber(boardList, LPRICE),
                              boardList.fieldByName(LStor).asString(), key, -1});
        }
        // Every line's results are written below, so no pass of its own sets them to 0 first.
        for (source->first(); !source->eof(); source->next()) {
            const int own = source->fieldByName(LBLPNLQty).asInteger();
            if (own <= 0)
                continue;
            const vk::VariantList values = Values(*source, sKeys);
            const QString key = KeyOf(values);
            if (!keyValues.contains(key))
                keyValues.insert(key, values);
            const double l = FieldNumber(*source, SLong), w = FieldNumber(*source, SWidth);
            boards.push_back(
                {l > w ? l : w, l > w ? w : l, own, FieldNumber(*source, KPNLPrice), panelcut::NoStock, key, -1});
        }

        // The lines in the configured order, descending fields as told.
        if (!P("SIndexField").isEmpty()) {
            vk::IndexDef order;
            order.name = QStringLiteral("Stor_1");
            order.fields = P("SIndexField").replace(QLatin1Char('/'), QLatin1Char(';'));
            order.descFields = P("SIndexDescField").replace(QLatin1Char('/'), QLatin1Char(';'));
            source->addIndex(order);
            source->setIndexName(order.name);
        }
        // The stock location a line may draw on: "dataset.field", read on each line.
        const QString sortVki = P("SSortVKI");
        vk::DataSet *storSet =
            sortVki.contains(QLatin1Char('.')) ? FindDataSet(sortVki.section(QLatin1Char('.'), 0, 0)) : nullptr;
        const QString storField = sortVki.section(QLatin1Char('.'), 1);
        std::vector<panelcut::Line> lines;
        std::vector<vk::Bookmark> marks;
        for (source->first(); !source->eof(); source->next()) {
            panelcut::Line line;
            line.SL = FieldNumber(*source, SLong);
            line.SW = FieldNumber(*source, SWidth);
            line.need = source->fieldByName(SPNLQty).asInteger();
            line.key = KeyOf(Values(*source, sKeys));
            if (storSet && storSet->findField(storField))
                line.stor = storSet->fieldByName(storField).asString();
            lines.push_back(line);
            marks.push_back(source->bookmark());
        }

        const panelcut::Plan plan =
            panelcut::PlanCuts(lines, boards, FieldNumber(Cds1_, P("ISBFW")), FieldNumber(Cds1_, P("ISBLW")));

        // The lines' results, each written with its column's update call.
        const int xyColumn = sourceGrid->columns().indexOfField(XYQty);
        for (int i = 0; i < int(lines.size()); ++i) {
            LongUpStep(i + 1, int(lines.size()));
            if (!alive)
                return;
            source->gotoBookmark(marks[i]);
            source->edit();
            source->fieldByName(XYQty).setValue(lines[i].cut);
            source->fieldByName(TBLPNLCost).setValue(lines[i].cost);
            if (xyColumn >= 0) {
                QString text = source->fieldByName(XYQty).asString();
                vk::Variant value = source->fieldByName(XYQty).value();
                CallColumnUpdate(*sourceGrid, xyColumn, text, value, flags.useText, flags.handled);
                if (!alive)
                    return;
            }
            if (source->state() == vk::DataSetState::Edit || source->state() == vk::DataSetState::Insert)
                source->post();
        }

        // The board issue: stock boards taken, then every board left that came from no stock.
        const QString BLong = P("BLong"), BWidth = P("BWidth"), BStor = P("BStor"), BLQty = P("BLQty"),
                      BPRICE = P("BPRICE");
        while (!issue->isEmpty()) {
            issue->last();
            issue->deleteRecord();
        }
        auto addIssue = [&](double l, double w, const QString &stor, const QString &key, int qty, double value) {
            issue->append();
            issue->fieldByName(BLong).setValue(l);
            issue->fieldByName(BWidth).setValue(w);
            issue->fieldByName(BLQty).setValue(qty);
            issue->fieldByName(BStor).setValue(stor);
            issue->fieldByName(BPRICE).setValue(value);
            const vk::VariantList values = keyValues.value(key);
            for (int k = 0; k < bKeys.size() && k < values.size(); ++k)
                issue->fieldByName(bKeys[k]).setValue(values[k]);
            issue->post();
        };
        for (const panelcut::Issue &i : plan.issues)
            addIssue(i.LL, i.LW, i.stor, i.key, i.qty, i.value);
        for (const panelcut::Board &b : boards)
            if (b.qty > 0 && b.stor.compare(panelcut::NoStock, Qt::CaseInsensitive) == 0 && b.LL > 0 && b.LW > 0)
                addIssue(b.LL, b.LW, b.stor, b.key, b.qty, b.qty * b.price); // the value of all of them
        issue->first();
        skipped = plan.skippedSizes;
    }
    // Told once, after the lock is released.
    if (skipped > 0 && alive)
        vk::messageBox(QStringLiteral(u"有 %1 个板材或开料行的长宽不大于 0，未参与开料。").arg(skipped),
                       vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Information, vk::ModalResult::None, true,
                       this);
}
