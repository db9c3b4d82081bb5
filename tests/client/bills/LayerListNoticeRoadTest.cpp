// A delivery open at one desktop while another audits a receipt: the receipt's cost layers become
// pickable, and the delivery's 成本层 list offers them after the notice and "刷新资料", without a
// restart. The layer is then typed into a line, the delivery saved, and the issue read back.
#include "TwoDesktopFixture.h"
#include "ReceiptPickRoad.h"

#include "bills/UBill.h"
#include "connection/UnitTCPClient.h"
#include "dataset/Field.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "support/ActiveWindow.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

namespace layer_list_notice {

using namespace receipt_pick_road;

const QString ReceiptList = QStringLiteral(u"Zelvo0202 采购入库;标准单据");
const QString DeliveryList = QStringLiteral(u"Zelvo0302 销售出库;标准单据");
// The unaudited sample receipt.
const QString Receipt = QStringLiteral("{E01F5057-CA02-135E-92B1-D3F28EDE0D7A}");

// The server and two desktops come from TwoDesktopServer; the helpers only read the grid, type
// into it, and join the message boxes shown.
class LayerListNotice : public TwoDesktopServer {
protected:
    // Joins every message box text shown so far with " | ", so that a failed check prints what the
    // user was told.
    QString Said() const { return QStringList(boxes.begin(), boxes.end()).join(QStringLiteral(" | ")); }
    // Whether the line grid's 成本层 list holds the layer.
    static bool Offers(vk::DataGrid &grid, const QString &layer)
    {
        const vk::Field *field = grid.dataSet()->findField(QStringLiteral("FLayer"));
        // The list is taken from the FLayer field's lookup data set first, and only when the field
        // has none from the FLayer column's lookup list.
        vk::DataSet *list = field ? field->lookupDataSet() : nullptr;
        if (!list)
            list = grid.columns().at(grid.columns().indexOfField(QStringLiteral("FLayer"))).lookup.list;
        // A missing or inactive list counts as not offering the layer.
        if (!list || !list->active())
            return false;
        const vk::Field *vki = list->findField(QStringLiteral("VKI"));
        // Each row's VKI is compared with the layer ignoring case, so an upper-case key from the
        // database matches one in lower case.
        for (const vk::Bookmark b : list->allRows())
            if (vki && list->valueAt(b, vki->index()).toString().compare(layer, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
    // Types the text into the line's cell; a lookup takes the row the text finds by Enter.
    static void TypeCell(vk::DataGrid &grid, int row, const char *field, const QString &text, bool lookup)
    {
        const int column = grid.columns().indexOfField(QLatin1String(field));
        ASSERT_GE(column, 0) << field;
        grid.setFocus();
        ASSERT_TRUE(WaitFor([&] { return grid.hasFocus(); }));
        const QModelIndex cell = grid.model()->index(row, column);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(cell).center());
        QCoreApplication::processEvents();
        // F2 opens the cell's editor and Ctrl+A selects what it holds, so the typed text replaces
        // the old value instead of adding to it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), text);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The first Return searches with the typed text; the second takes the row the search
        // found.
        if (lookup)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
    }
};

TEST_F(LayerListNotice, AReceiptAuditedElsewhereIsOfferedAfterRefreshAndIssuedOnSave)
{
    // Both desktops must be connected for messages, and B must have its message thread, before A
    // audits; otherwise the notice could go out before B listens for it.
    ASSERT_TRUE(WaitFor([&] {
        return a.tcp->MessageContext() && a.tcp->MessageContext()->Connected() && b.tcp->MessageContext() &&
               b.tcp->MessageContext()->Connected() && mainB->MessageThreadObject();
    }));
    ASSERT_TRUE(WaitFor([&] { return server->Server().MessageConnectionCount() == 2; }));
    // A line of the receipt whose item no audited receipt has a layer of: typed, it finds that one.
    const QStringList line =
        Rows(QStringLiteral(
                 "SELECT TOP 1 L.VKI, L.FItem, H.FStock FROM FIFOLayer L INNER JOIN POInStock H ON H.VKI = L.FBillVKI "
                 "WHERE L.FBillVKI = '%1' AND NOT EXISTS (SELECT 1 FROM FIFOLayer_V V WHERE V.FItem = L.FItem) "
                 "ORDER BY L.VKI")
                 .arg(Receipt))
            .value(0)
            .split(QLatin1Char('|'));
    // The row comes back as "VKI|FItem|FStock". When no layer qualifies, value(0) is empty and
    // split gives a single element, so this check stops the test.
    ASSERT_EQ(line.size(), 3);
    const QString layer = line[0], item = line[1], store = line[2];
    TFChild *receipts = List(*mainA, ReceiptList);
    TFChild *deliveries = List(*mainB, DeliveryList);
    ASSERT_NE(receipts, nullptr);
    ASSERT_NE(deliveries, nullptr);

    // offeredBefore starts true, so if the callback stops before it checks the list, the later
    // EXPECT_FALSE fails rather than passing.
    bool opened = false, offeredBefore = true, renew = false, offeredAfter = false;
    QString key;
    onBill = [&](TFBILL &bill) {
        opened = true;
        bill.show();
        bill.activateWindow();
        ASSERT_TRUE(WaitForActiveWindow(&bill));
        // The new delivery's key, used after the save to find its FIFOCost rows.
        key = bill.Cds1().fieldByName(QStringLiteral("VKI")).asString();
        TypeInto(bill, "TE4", QStringLiteral("C001"));
        TypeInto(bill, "TE5", store);
        vk::DataGrid &grid = *bill.FCdss;
        offeredBefore = Offers(grid, layer);

        // Desktop A audits the receipt from its list.
        ASSERT_TRUE(Select(*receipts, Receipt));
        Press(*receipts, QStringLiteral(u"审核"));
        ASSERT_EQ(Rows(QStringLiteral("SELECT FStatus FROM POInStock WHERE VKI = '%1'").arg(Receipt)).value(0),
                  QStringLiteral("1"))
            << Said().toStdString();
        // A notice that reached B enables "刷新资料"; pressing it reloads the lookup lists in the open
        // window.
        renew = WaitFor([&] { return bill.Action(QStringLiteral("ActRenewItem"))->isEnabled(); });
        if (renew)
            Click(bill, "ActRenewItem");
        offeredAfter = Offers(grid, layer);

        grid.setFocus();
        QTest::keyClick(&grid, Qt::Key_Down);
        QCoreApplication::processEvents();
        TypeCell(grid, 0, "FItem", item, true);
        TypeCell(grid, 0, "FQty", QStringLiteral("1"), false);
        // The layer cell is searched by the item number, and the lookup takes the layer found for
        // that item.
        TypeCell(grid, 0, "FLayer", item, true);
        // Cleared here so that the check for "保存成功！" sees only what the save said.
        boxes.clear();
        Click(bill, "ActSave");
    };
    Press(*deliveries, QStringLiteral(u"添加"));
    onBill = nullptr;
    ASSERT_TRUE(opened) << Said().toStdString();
    EXPECT_FALSE(offeredBefore);
    EXPECT_TRUE(renew);
    EXPECT_TRUE(offeredAfter);
    EXPECT_TRUE(std::find(boxes.begin(), boxes.end(), QStringLiteral(u"保存成功！")) != boxes.end())
        << Said().toStdString();
    const QStringList issues =
        Rows(QStringLiteral("SELECT LOWER(FLayer), FQty FROM FIFOCost WHERE FBillVKI = '%1'").arg(key));
    ASSERT_EQ(issues.size(), 1) << issues.join(QLatin1Char(',')).toStdString();
    // Strips braces and lowers case, so "{AB-12}" and "ab-12" both become "ab-12".
    const auto bare = [](QString key) { return key.remove(QLatin1Char('{')).remove(QLatin1Char('}')).toLower(); };
    EXPECT_EQ(bare(issues[0].section(QLatin1Char('|'), 0, 0)), bare(layer));
    // section(…, 1) takes everything after the first '|', which is the quantity issued.
    EXPECT_EQ(issues[0].section(QLatin1Char('|'), 1).toDouble(), 1);
    // Issuing one unit from the layer raises its FOutQty to 1.
    EXPECT_EQ(Rows(QStringLiteral("SELECT FOutQty FROM FIFOLayer WHERE VKI = '%1'").arg(layer)).value(0).toDouble(), 1);
}

} // namespace layer_list_notice
