// A stored-query fill of 500 lines through GetQueryToBill on a bill window: every line located,
// appended, its item's script and its quantity's formula fired. Beside it, in interleaved pairs,
// the peer: a plain loop doing the same locates, lookups, edits and posts on the same datasets.
// Ours is the whole fill, its progress line and event pumping included, as the user waits for it.
// Goal: ours <= 2x the peer.
#include "bills/UBill.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/Field.h"
#include "forms/ModalHook.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "grid/editors/ChoiceEditors.h"
#include "peer/PeerRatio.h"

#include <QApplication>

#include <chrono>
#include <cstdio>

namespace {

constexpr int Rows = 500;
constexpr int Samples = 7;

using vk::FieldType;

// Answers the stored query's text and its 500 rows.
class FillProxy : public TKQW {
public:
    vk::Variant GetVar(const QString &) override { return vk::Variant(QStringLiteral("SELECT * FROM T")); }
    vk::Variant OpenData(const QString &) override { return rows; }
    vk::Variant rows;
};

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

const vk::FieldDefs LineFields = {{QStringLiteral("FItem"), FieldType::String, 20},
                                  {QStringLiteral("FQty"), FieldType::Float},
                                  {QStringLiteral("FPrice"), FieldType::Float},
                                  {QStringLiteral("FAmount"), FieldType::Float},
                                  {QStringLiteral("FNote"), FieldType::String, 40}};

// The peer: what the fill does for each row, written out over plain datasets.
void PlainFill(vk::DataSet &source, vk::DataSet &target)
{
    for (int row = 1; row <= source.recordCount(); ++row) {
        source.setRecNo(row);
        const vk::Variant item = source.fieldByName(QStringLiteral("FItem")).value();
        if (target.locate(QStringLiteral("FItem"), item))
            target.edit();
        else
            target.append();
        target.fieldByName(QStringLiteral("FItem")).setValue(item);
        if (target.fieldByName(QStringLiteral("FNote")).value().isNullOrUnassigned())
            target.fieldByName(QStringLiteral("FNote")).setValue(vk::Variant(QStringLiteral("fired")));
        const double qty = source.fieldByName(QStringLiteral("FQty")).value().toDouble();
        const double price = source.fieldByName(QStringLiteral("FPrice")).value().toDouble();
        target.fieldByName(QStringLiteral("FQty")).setValue(qty);
        target.fieldByName(QStringLiteral("FPrice")).setValue(price);
        target.fieldByName(QStringLiteral("FAmount")).setValue(qty * price);
        target.post();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    vk::ScopedModalHook hook([](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box)
            std::fprintf(stderr, "box: %s\n", qPrintable(r.box->text));
        return vk::ModalResult::Ok;
    });
    FillProxy proxy;
    {
        vk::DataSet result;
        result.createDataSet(LineFields);
        for (int i = 1; i <= Rows; ++i)
            result.appendRecord({QStringLiteral("I%1").arg(i, 4, 10, QLatin1Char('0')), double(i % 9 + 1), i * 0.5});
        proxy.rows = vk::Variant::fromBytes(result.data());
    }
    TFBILL bill;
    bill.Proxy = &proxy;
    bill.AddDataSet(QStringLiteral("CDS"));
    bill.Cds1().createDataSet({{QStringLiteral("FTemplate"), FieldType::String, 20}});
    bill.Cds1().appendRecord({});
    vk::DataSet &lines = *bill.DetailDataSet(QStringLiteral("Cdss"));
    lines.createDataSet(LineFields);
    vk::DataGrid &grid = *bill.FCdss;
    for (const vk::FieldDef &f : LineFields)
        grid.columns().add(vk::GridColumn(f.name));
    grid.setDataSet(&lines);
    auto setColumn = [&](const QString &field, const QString &script, const QString &formula) {
        const int at = grid.columns().indexOfField(field);
        vk::GridColumn c = grid.columns().at(at);
        c.script = script;
        c.formula = formula;
        grid.columns().set(at, c);
    };
    setColumn(QStringLiteral("FItem"), QStringLiteral("GetStringtoField(GetString:fired,ToField:FNote);"), QString());
    setColumn(QStringLiteral("FQty"), QString(), QStringLiteral("FAmount=:FQty *:FPrice ;"));
    setColumn(QStringLiteral("FPrice"), QString(), QStringLiteral("FAmount=:FQty *:FPrice ;"));
    bill.BindDetailHandler(grid, QStringLiteral("FItem"), QStringLiteral("ColumnUpdateData"));
    bill.BindDetailHandler(grid, QStringLiteral("FQty"), QStringLiteral("FAmountChange"));
    bill.BindDetailHandler(grid, QStringLiteral("FPrice"), QStringLiteral("FAmountChange"));
    auto *combo = new vk::DbLookupCombo(&bill);
    combo->setDataField(&bill.Cds1(), QStringLiteral("FTemplate"));
    vk::setUpdateDataStr(combo, QStringLiteral("GetQueryToBill(QueryBill:Q1,ToBill:Cdss,SetBillKey:FItem,"
                                               "SetBillFieldS:FItem/FQty/FPrice,IsDeleteOld:True,);"));
    bill.BindHeaderEditor(combo, QStringLiteral("LookUP"));
    bill.EndLongUp();

    vk::DataSet source, plain;
    source.setData(proxy.rows.toBytes());
    plain.createDataSet(LineFields);
    bench::PeerRatio pairs;
    for (int s = 0; s < Samples; ++s) {
        const auto start = std::chrono::steady_clock::now();
        vk::UpdateData u{QStringLiteral("T%1").arg(s), vk::Variant(QStringLiteral("T%1").arg(s))};
        bill.DBLookupComboboxEhUpdateData(combo, u);
        const double ours = Seconds(std::chrono::steady_clock::now() - start);
        // The last line stays in edit for the user, as after a typed entry.
        if (lines.state() != vk::DataSetState::Browse)
            lines.post();
        if (lines.recordCount() != Rows) {
            std::printf("the fill made %d lines, not %d\n", lines.recordCount(), Rows);
            return 1;
        }
        plain.emptyDataSet();
        const auto peerStart = std::chrono::steady_clock::now();
        PlainFill(source, plain);
        pairs.add(ours, Seconds(std::chrono::steady_clock::now() - peerStart));
    }
    pairs.print("GetQueryToBill of 500 lines", "plain locate/edit/post loop", 2.0);
    lines.setRecNo(Rows);
    std::printf("last line: amount %.2f (expected %.2f), note %s\n",
                lines.fieldByName(QStringLiteral("FAmount")).value().toDouble(), (Rows % 9 + 1) * Rows * 0.5,
                qPrintable(lines.fieldByName(QStringLiteral("FNote")).asString()));
    return 0;
}
