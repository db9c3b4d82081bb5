// The bill window's status actions against the appserver with the demo
// business: audit and unaudit of a receipt move stock and put it back
// exactly, every refusal (negative stock, stock taken while the user
// answered, missing rights) leaves the data as it was, a receipt's save
// shows on its order, and the bill and one line are closed and reopened.
#include "BillSaveFixture.h"

#include "bills/BillActionGuards.h"
#include "modules/BillExecutor.h"
#include "rules/RunRules.h"

#include "grid/DataGrid.h"
#include "grid/editors/ChoiceEditors.h"
#include "grid/editors/LookupTreeEditor.h"

#include <QTest>

#include <ostream>

// Lets googletest print QString values in failure messages, such as a vector of box texts. It sits
// in Qt's namespace so argument-dependent lookup finds it.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << s.toStdString();
}
QT_END_NAMESPACE

namespace {

const QString ReceiptModule = QStringLiteral("Zelvo0202");
const QString SalesOrderModule = QStringLiteral("Zelvo0301");
// A receipt of five items into 原料仓 (W01), none of which the warehouse holds yet.
const QString Receipt = QStringLiteral("{E01F5057-CA02-135E-92B1-D3F28EDE0D7A}");
const QString AuditedOrder = QStringLiteral("{1A61DBE2-2E44-158B-AE97-BA94D0EDA82F}");
const QString AuditedSalesOrder = QStringLiteral("{5685D624-04FC-D555-5DAF-106DB8DEE081}");
// A line of an order no receipt took yet: I0083, 37 pieces.
const QString OpenOrderLine = QStringLiteral("{65DC9F50-3F63-AF83-BD05-61E6211C70CF}");

// Fixture for status actions: opens stored bills in 修改, answers boxes, and reads stock and order
// figures.
class BillStatus : public BillSaveServer {
protected:
    // Each box text is recorded in boxes and handed to onBox if one is set. Yes/No questions are
    // answered Yes, so every confirmation goes ahead. Forms are cancelled.
    void SetUp() override
    {
        BillSaveServer::SetUp();
        watch = std::make_unique<vk::ScopedModalHook>([this](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            if (!r.box)
                return vk::ModalResult::Cancel;
            boxes.push_back(r.box->text);
            if (onBox)
                onBox(r.box->text);
            return r.box->buttons == vk::MsgButtons::YesNo ? vk::ModalResult::Yes : vk::ModalResult::Ok;
        });
    }

    // Loads the stored header row by key before InitBillForm. It then applies the open state with
    // false, the way a stored bill opens.
    static std::unique_ptr<TFBILL> Open(TKQW &proxy, const QString &module, const QString &table, const QString &key)
    {
        auto bill = std::make_unique<TFBILL>();
        bill->ModuleIdText = module;
        bill->Proxy = &proxy;
        bill->setWindowTitle(QStringLiteral(u"修改"));
        bill->Cds1().setData(
            proxy.OpenData(QStringLiteral("select * from ") + table + QStringLiteral(" where VKI='") + key + "'")
                .toBytes());
        InitBillForm(*bill, module, proxy);
        ApplyBillOpenState(*bill, false);
        return bill;
    }
    // First row's value as a number, 0 when there is none. Rows joins columns with '|', as the
    // "0|37" check shows, so this suits one-column queries.
    double Value(const QString &sql)
    {
        const QStringList rows = Rows(sql);
        return rows.isEmpty() ? 0 : rows.front().toDouble();
    }
    // Stock rows (missing rows count as zero) and the order figures.
    QStringList Snapshot()
    {
        // Sorted by warehouse, item and batch, so two snapshots are equal only when the same rows
        // hold the same figures.
        return Rows(QStringLiteral(
                   "select FStock, FMaterialID, FBatchNo, FQty, FUseQty, FInAmount from ICInventory "
                   "where FQty <> 0 or FUseQty <> 0 or FInAmount <> 0 order by FStock, FMaterialID, FBatchNo")) +
               OrderFigures();
    }
    // The purchase order lines and totals, and the items' 在途数量.
    QStringList OrderFigures()
    {
        // Order lines by key, order totals, and every item whose on-order quantity is not zero.
        return Rows(QStringLiteral("select VKI, FQty, FInQty, FNoInQty from POOrderEntry order by VKI")) +
               Rows(QStringLiteral("select VKI, FInTotal from POOrder order by VKI")) +
               Rows(QStringLiteral("select FNumber, FOnOrderQty from Item where FOnOrderQty <> 0 order by FNumber"));
    }
    // FStatus of the keyed row, 0 when no row matches.
    int Status(const QString &table, const QString &key)
    {
        return int(Value(QStringLiteral("select FStatus from ") + table + QStringLiteral(" where VKI='") + key + "'"));
    }
    // Counts sysLog rows of module Zelvo0202 with this right name through a session of its own on
    // DEMOSYS. Returns -1 when the query fails.
    qint64 LogRows(const QString &right)
    {
        appserver::tsql::Session session(server->DataDir(), QStringLiteral("DEMOSYS"));
        const auto result = session.execute(
            QStringLiteral("select count(*) from sysLog where FModuleID='Zelvo0202' and FRightName=N'") + right + "'",
            QStringLiteral("DEMOSYS"));
        return result.ok ? result.resultSets.front().rows.front().front().toInt() : -1;
    }
    // The item's column summed over the W01 rows, and 0 when it has none.
    double W01(const QString &item, const char *column = "FQty")
    {
        return Value(QStringLiteral("select ISNULL(SUM(") + QString::fromLatin1(column) +
                     QStringLiteral("),0) from ICInventory where FStock='W01' and FMaterialID='") + item + "'");
    }
    // The toolbar widget of the named action, or null when it is not a QToolButton.
    static QToolButton *Button(TFBILL &bill, const char *action)
    {
        return qobject_cast<QToolButton *>(bill.ToolBar1->widgetForAction(bill.Action(QString::fromLatin1(action))));
    }
    bool Saw(const QString &text) const { return std::find(boxes.begin(), boxes.end(), text) != boxes.end(); }
    // Each header editor ("TE" + index) by name: "on" when the user can type into it, "off" when not
    // (choosers read-only, the others disabled).
    static QMap<QString, QString> HeaderEditorStates(TFBILL &bill)
    {
        // Walks every descendant named "TE…". A lookup combo or tree counts as on only when it is
        // enabled and not read-only; other editors count as on when enabled.
        QMap<QString, QString> states;
        for (QWidget *w : bill.findChildren<QWidget *>()) {
            if (!w->objectName().startsWith(QLatin1String("TE")))
                continue;
            bool on = w->isEnabled();
            if (auto *combo = qobject_cast<vk::DbLookupCombo *>(w))
                on = on && !combo->isReadOnly();
            else if (auto *tree = qobject_cast<vk::DbLookupTree *>(w))
                on = on && !tree->isReadOnly();
            states.insert(w->objectName(), on ? QStringLiteral("on") : QStringLiteral("off"));
        }
        return states;
    }

    // Optional hook into each box, so a test can act while the user would still be answering.
    std::function<void(const QString &)> onBox;
};

// Clicks the status button twice. The first click audits the receipt, moves its goods into W01 and
// locks the window. The second click unaudits it, leaving stock, order figures and the window's
// editors exactly as before.
TEST_F(BillStatus, AuditThenUnauditThroughTheButtonMovesStockAndPutsItBackExactly)
{
    Desktop d = NewDesktop();
    auto bill = Open(*d.proxy, ReceiptModule, QStringLiteral("POInStock"), Receipt);
    bill->show();
    ASSERT_TRUE(WaitFor([&] { return bill->isVisible(); }));
    const QStringList before = Snapshot();
    const QStringList figures = OrderFigures();
    const QMap<QString, QString> editors = HeaderEditorStates(*bill);
    // At least one editor is on, so the all-off check after the audit means something.
    ASSERT_TRUE(editors.values().contains(QStringLiteral("on")));
    ASSERT_FALSE(before.isEmpty());
    // The baseline must be a real result, with no error text in it.
    ASSERT_FALSE(before.front().startsWith(QStringLiteral("error")));
    EXPECT_EQ(before.filter(QStringLiteral("error")), QStringList());
    EXPECT_EQ(W01(QStringLiteral("I0088")), 0);

    // Pressed on a bill with status 0, ActA audits. Pressed again at status 1, it unaudits.
    QTest::mouseClick(Button(*bill, "ActA"), Qt::LeftButton);
    EXPECT_TRUE(Saw(QStringLiteral(u"是否审核?")));
    EXPECT_EQ(Status(QStringLiteral("POInStock"), Receipt), 1);
    EXPECT_EQ(W01(QStringLiteral("I0088")), 35);
    EXPECT_EQ(W01(QStringLiteral("I0088"), "FUseQty"), 35);
    EXPECT_NEAR(W01(QStringLiteral("I0088"), "FInAmount"), 1387.05, 1e-6);
    EXPECT_EQ(W01(QStringLiteral("I0032")), 6);
    EXPECT_EQ(Rows(QStringLiteral("select SCRUTINY from POInStock where VKI='") + Receipt + "'"),
              QStringList{UserName});
    // The audit writes one log row under its right name.
    EXPECT_EQ(LogRows(QStringLiteral(u"审核")), 1);
    // Locked: nothing can be edited, the stamp shows.
    EXPECT_FALSE(bill->Action(QStringLiteral("ActSave"))->isEnabled());
    EXPECT_TRUE(bill->Panel3().isVisible());
    EXPECT_TRUE(bill->FCdss->isReadOnly());
    // Every header editor is off, whatever it was before.
    EXPECT_EQ(HeaderEditorStates(*bill).values(), QStringList(editors.size(), QStringLiteral("off")));
    EXPECT_EQ(bill->Cds1().fieldByName(QStringLiteral("FStatus")).asInteger(), 1);
    // The save inside the audit took the order quantities back and wrote them again.
    EXPECT_EQ(OrderFigures(), figures);

    boxes.clear();
    QTest::mouseClick(Button(*bill, "ActA"), Qt::LeftButton);
    EXPECT_TRUE(Saw(QStringLiteral(u"是否反审?")));
    EXPECT_EQ(Status(QStringLiteral("POInStock"), Receipt), 0);
    // The unaudit restores every stock row and order figure, including those that were zero.
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Rows(QStringLiteral("select SCRUTINY from POInStock where VKI='") + Receipt + "'"),
              QStringList{QString()});
    EXPECT_EQ(LogRows(QStringLiteral(u"反审")), 1);
    EXPECT_TRUE(bill->Action(QStringLiteral("ActSave"))->isEnabled());
    EXPECT_FALSE(bill->Panel3().isVisible());
    // Open again: the header's editors are as they were before the audit.
    EXPECT_EQ(HeaderEditorStates(*bill), editors);
    // The window is marked changed after the unaudit.
    EXPECT_TRUE(bill->FDataChanged);
}

// The stamp of an audited bill shows at the header's top right, in the room the header's rows leave
// beside it, also after the window is widened; it covers no editor and takes no click.
TEST_F(BillStatus, TheAuditStampShowsBesideTheHeaderEditors)
{
    // After the audit, checks the stamp's place at two window widths, that it draws red, and that
    // it takes no click. The unaudit hides it again.
    Desktop d = NewDesktop();
    auto bill = Open(*d.proxy, ReceiptModule, QStringLiteral("POInStock"), Receipt);
    bill->show();
    ASSERT_TRUE(WaitFor([&] { return bill->isVisible(); }));
    QWidget &stamp = bill->Panel3();
    EXPECT_FALSE(stamp.isVisible());
    QTest::mouseClick(Button(*bill, "ActA"), Qt::LeftButton);
    ASSERT_EQ(Status(QStringLiteral("POInStock"), Receipt), 1);
    ASSERT_TRUE(stamp.isVisible());
    QWidget *header = bill->findChild<QWidget *>(QStringLiteral("P"));
    ASSERT_EQ(stamp.parentWidget(), header);

    // Checked at the opening width and again 300 px wider, so the stamp follows the header's right
    // edge.
    for (const int wider : {0, 300}) {
        SCOPED_TRACE(wider);
        bill->resize(bill->width() + wider, bill->height());
        // Lets the layout handle the resize before the geometry is read.
        QCoreApplication::processEvents();
        const QRect at = stamp.geometry();
        EXPECT_TRUE(header->rect().contains(at));
        EXPECT_GT(at.left(), header->width() / 2);
        // QRect::right() is left plus width minus 1, so a stamp flush with the edge gives 1 here.
        EXPECT_LE(header->width() - at.right(), 12);
        for (QWidget *w : header->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            // The stamp may overlap the bill's name label, hidden widgets and itself, but no other
            // visible direct child.
            if (w == &stamp || !w->isVisible() || w->objectName() == QLatin1String("LBillName"))
                continue;
            EXPECT_FALSE(w->geometry().intersects(at)) << qPrintable(w->objectName());
        }
        // A click on the stamp goes to what lies under it.
        EXPECT_NE(header->childAt(at.center()), &stamp);
    }

    // The picture is drawn: some of its pixels are red.
    const QImage picture = stamp.grab().toImage();
    int red = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            // Counts strongly red pixels: red above 150 with green and blue below 100.
            red += c.red() > 150 && c.green() < 100 && c.blue() < 100 ? 1 : 0;
        }
    EXPECT_GT(red, 100);

    boxes.clear();
    QTest::mouseClick(Button(*bill, "ActA"), Qt::LeftButton);
    ASSERT_EQ(Status(QStringLiteral("POInStock"), Receipt), 0);
    EXPECT_FALSE(stamp.isVisible());
}

// After the audit, a delivery takes 30 of the 35 received I0088. Unaudit would need all 35 back
// and is refused with one box naming only the short item. Status, stock and log stay unchanged.
TEST_F(BillStatus, UnauditAfterTheGoodsLeftIsRefusedAndChangesNothing)
{
    Desktop d = NewDesktop();
    auto bill = Open(*d.proxy, ReceiptModule, QStringLiteral("POInStock"), Receipt);
    // Runs the action directly; no window or click is needed.
    bill->ActAExecute();
    ASSERT_EQ(Status(QStringLiteral("POInStock"), Receipt), 1);
    // A delivery took 30 of the 35 received.
    Sql("DEMODATA",
        "UPDATE ICInventory SET FQty = FQty - 30, FUseQty = FUseQty - 30 WHERE FStock = 'W01' AND FMaterialID = 'I0088'");
    const QStringList before = Snapshot();
    boxes.clear();
    bill->ActAExecute();
    ASSERT_EQ(boxes.size(), 1u);
    // The window's prefix and "\r" come first, then the short items.
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral(u"本单据存在负库存不能反审\r"))) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral(u"纸箱88"))) << boxes[0].toStdString();
    EXPECT_FALSE(boxes[0].contains(QStringLiteral(u"螺栓102"))) << boxes[0].toStdString();
    EXPECT_EQ(Status(QStringLiteral("POInStock"), Receipt), 1);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(LogRows(QStringLiteral(u"反审")), 0);
}

// The stock falls between the question and the batch. The client's own check has passed by then,
// so the server refuses the batch and nothing moves.
TEST_F(BillStatus, StockTakenWhileTheUserAnswersRefusesTheBatch)
{
    Desktop d = NewDesktop();
    auto bill = Open(*d.proxy, ReceiptModule, QStringLiteral("POInStock"), Receipt);
    bill->ActAExecute();
    ASSERT_EQ(Status(QStringLiteral("POInStock"), Receipt), 1);
    // Another desktop delivers the goods while this one asks "是否反审?".
    onBox = [this](const QString &text) {
        if (text == QStringLiteral(u"是否反审?"))
            Sql("DEMODATA", "UPDATE ICInventory SET FQty = FQty - 10, FUseQty = FUseQty - 10 WHERE FStock = 'W01' "
                            "AND FMaterialID = 'I0059'");
    };
    boxes.clear();
    bill->ActAExecute();
    // Removed so later boxes do not take more stock.
    onBox = nullptr;
    // The refusal gives the server's reason: the items short.
    EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(),
                            [](const QString &b) { return b.startsWith(QStringLiteral(u"提交反审不成功！\r")); }));
    EXPECT_EQ(Status(QStringLiteral("POInStock"), Receipt), 1);
    // 14 is what was left after the 10 were taken; the refused unaudit took nothing back.
    EXPECT_EQ(W01(QStringLiteral("I0059")), 14);
    EXPECT_EQ(W01(QStringLiteral("I0088")), 35);
    EXPECT_EQ(LogRows(QStringLiteral(u"反审")), 0);
    // isHidden rather than isVisible, since this window is never shown.
    EXPECT_FALSE(bill->Panel3().isHidden());
}

// Audits as the first user, then has U01 try the unaudit. The refusal comes when the action runs,
// as one box, with nothing changed.
TEST_F(BillStatus, ActionsWithoutTheRightAreRefusedWhenTheyRun)
{
    Desktop d = NewDesktop();
    auto bill = Open(*d.proxy, ReceiptModule, QStringLiteral("POInStock"), Receipt);
    bill->ActAExecute();
    ASSERT_EQ(Status(QStringLiteral("POInStock"), Receipt), 1);
    const QStringList before = Snapshot();
    // U01 may audit receipts but not unaudit them.
    VkUser = QStringLiteral("U01");
    Desktop u = NewDesktop();
    auto other = Open(*u.proxy, ReceiptModule, QStringLiteral("POInStock"), Receipt);
    boxes.clear();
    other->ActAExecute();
    EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral(u"你没有模块 Zelvo0202 的 反审权限!")});
    EXPECT_EQ(Status(QStringLiteral("POInStock"), Receipt), 1);
    EXPECT_EQ(Snapshot(), before);
}

// Saves a new receipt whose line points to an open order line. That line's received and open
// quantities follow the save and a later change.
TEST_F(BillStatus, AReceiptSavedFromAnOrderLineShowsOnTheOrderAndFollowsItsChanges)
{
    Desktop d = NewDesktop();
    auto bill = std::make_unique<TFBILL>();
    bill->ModuleIdText = ReceiptModule;
    bill->Proxy = d.proxy;
    bill->setWindowTitle(QStringLiteral(u"添加"));
    bill->Cds1().setData(d.proxy->OpenData(QStringLiteral("select * from POInStock where 1=-1")).toBytes());
    InitBillForm(*bill, ReceiptModule, *d.proxy);
    const QString key = NewKey();
    FillNewHeader(*bill, key);
    bill->Cds1().fieldByName(QStringLiteral("FStock")).setAsString(QStringLiteral("W01"));
    bill->Cds1().fieldByName(QStringLiteral("FDeliveryNo")).setAsString(QStringLiteral("SH-ORDER"));
    vk::DataSet &lines = *bill->DetailDataSet(QStringLiteral("Cdss"));
    lines.append();
    lines.fieldByName(QStringLiteral("VKI")).setAsString(NewKey());
    lines.fieldByName(QStringLiteral("MASVKI")).setAsString(key);
    lines.fieldByName(QStringLiteral("FEntryID")).setValue(1);
    lines.fieldByName(QStringLiteral("FItem")).setAsString(QStringLiteral("I0083"));
    lines.fieldByName(QStringLiteral("FQty")).setValue(10);
    lines.fieldByName(QStringLiteral("FPrice")).setValue(89.39);
    lines.fieldByName(QStringLiteral("FAmount")).setValue(893.9);
    // The source type and the order line's key are what tie this receipt line to the order line.
    lines.fieldByName(QStringLiteral("FSrurceType")).setAsString(QStringLiteral("201"));
    lines.fieldByName(QStringLiteral("FOrderInterID")).setAsString(OpenOrderLine);
    // post can throw on refusal; the failure then shows the last box.
    try {
        lines.post();
    } catch (const std::exception &) {
        FAIL() << (boxes.empty() ? "no box" : boxes.back().toStdString());
    }
    auto line = [&] {
        return Rows(QStringLiteral("select FInQty, FNoInQty from POOrderEntry where VKI='") + OpenOrderLine + "'");
    };
    // Nothing received yet: FInQty 0 and FNoInQty 37.
    ASSERT_EQ(line(), QStringList{QStringLiteral("0|37")});
    QString notices, condition;
    ASSERT_TRUE(bill->SaveBill(notices, condition)) << (boxes.empty() ? "" : boxes.back().toStdString());
    // 37 − 10 = 27 still open.
    EXPECT_EQ(line(), QStringList{QStringLiteral("10|27")});
    // Changed to 15 and saved again: the stored 10 are taken back, the 15 added.
    bill->setWindowTitle(QStringLiteral(u"修改"));
    bill->ReloadBill(notices, condition);
    lines.first();
    lines.edit();
    lines.fieldByName(QStringLiteral("FQty")).setValue(15);
    lines.post();
    ASSERT_TRUE(bill->SaveBill(notices, condition)) << (boxes.empty() ? "" : boxes.back().toStdString());
    // The stored 10 are given back first: 37 − 15 = 22, not 37 − 10 − 15 = 12.
    EXPECT_EQ(line(), QStringList{QStringLiteral("15|22")});
}

// On an audited order, the close button closes it (status 3), and a closed bill refuses unaudit.
// The same button reopens it to status 1 with the figures as before.
TEST_F(BillStatus, CloseAndReopenOfTheBill)
{
    Desktop d = NewDesktop();
    auto bill = Open(*d.proxy, OrderModule, QStringLiteral("POOrder"), AuditedOrder);
    bill->show();
    ASSERT_TRUE(WaitFor([&] { return bill->isVisible(); }));
    const QStringList before = Snapshot();
    ASSERT_TRUE(bill->Action(QStringLiteral("ActO"))->isVisible());
    QTest::mouseClick(Button(*bill, "ActO"), Qt::LeftButton);
    EXPECT_TRUE(Saw(QStringLiteral(u"是否关闭?")));
    EXPECT_EQ(Status(QStringLiteral("POOrder"), AuditedOrder), 3);
    EXPECT_TRUE(bill->FDataChanged);
    // A closed bill cannot be unaudited.
    boxes.clear();
    // Unaudit of a closed bill is refused with a box.
    bill->ActAExecute();
    EXPECT_TRUE(Saw(QStringLiteral(u"本单已经关闭,不能反审!")));
    boxes.clear();
    QTest::mouseClick(Button(*bill, "ActO"), Qt::LeftButton);
    EXPECT_TRUE(Saw(QStringLiteral(u"是否反关?")));
    EXPECT_EQ(Status(QStringLiteral("POOrder"), AuditedOrder), 1);
    EXPECT_EQ(Snapshot(), before);
}

// Closing a line marks its undelivered quantity on that line only, and reopening clears the mark.
// Closing the whole order marks every line not fully delivered, and reopening clears them all.
TEST_F(BillStatus, LineCloseMarksOnlyTheCurrentLineAndReopenClearsIt)
{
    Desktop d = NewDesktop();
    auto bill = Open(*d.proxy, SalesOrderModule, QStringLiteral("SOOrder"), AuditedSalesOrder);
    bill->show();
    ASSERT_TRUE(WaitFor([&] { return bill->isVisible(); }));
    vk::DataSet &lines = *bill->DetailDataSet(QStringLiteral("Cdss"));
    ASSERT_GE(lines.recordCount(), 2);
    // The close column shows while the bill can be closed.
    const int column = bill->FCdss->columns().indexOfField(QStringLiteral("FCloseQty"));
    ASSERT_GE(column, 0);
    EXPECT_TRUE(bill->FCdss->columns().at(column).visible);
    // The line actions act on the active grid, so the lines grid is set active first.
    bill->FActiveGrid = bill->FCdss;
    // The second line, so a mark cannot come from the first line by default.
    lines.setRecNo(2);
    const QString closed = lines.fieldByName(QStringLiteral("VKI")).asString();
    // What is not delivered yet is closed.
    const double qty =
        lines.fieldByName(QStringLiteral("FQty")).asFloat() - lines.fieldByName(QStringLiteral("FOutQty")).asFloat();
    // FQty minus FOutQty must be positive, or there is nothing to close.
    ASSERT_GT(qty, 0);
    auto marks = [&] {
        return Rows(QStringLiteral("select VKI, FCloseQty from SOOrderEntry where MASVKI='") + AuditedSalesOrder +
                    "' and FCloseQty <> 0");
    };
    bill->findChild<QAction *>(QStringLiteral("N3"))->trigger();
    // Rows gives "VKI|FCloseQty", so the quantity must print as QString::number does.
    EXPECT_EQ(marks(), QStringList{closed + QLatin1Char('|') + QString::number(qty)});
    // The current line stays where it was, and its field shows the mark without a reload.
    EXPECT_EQ(lines.recNo(), 2);
    EXPECT_EQ(lines.fieldByName(QStringLiteral("FCloseQty")).asFloat(), qty);
    EXPECT_EQ(Status(QStringLiteral("SOOrder"), AuditedSalesOrder), 1);
    bill->findChild<QAction *>(QStringLiteral("N4"))->trigger();
    EXPECT_TRUE(marks().isEmpty());
    // Closing the whole order marks every line that is not delivered whole; reopening clears them.
    const QStringList open = Rows(QStringLiteral("select VKI from SOOrderEntry where MASVKI='") + AuditedSalesOrder +
                                  "' and FQty - FOutQty <> 0 order by VKI");
    ASSERT_FALSE(open.isEmpty());
    // Whole-order close: status 3, with each line marked by exactly what it has not delivered.
    bill->ActOExecute();
    EXPECT_EQ(Status(QStringLiteral("SOOrder"), AuditedSalesOrder), 3);
    EXPECT_EQ(Rows(QStringLiteral("select VKI from SOOrderEntry where MASVKI='") + AuditedSalesOrder +
                   "' and FCloseQty = FQty - FOutQty and FCloseQty <> 0 order by VKI"),
              open);
    // Pressed again it reopens: status 1 and no mark left.
    bill->ActOExecute();
    EXPECT_EQ(Status(QStringLiteral("SOOrder"), AuditedSalesOrder), 1);
    EXPECT_TRUE(marks().isEmpty());
}

// Sends an UpdateCheck step before an ExecSQL step. The check's statements are separated by "\r",
// and a value in any of their result sets refuses the batch. A query to "Not Use" runs without
// switching databases.
TEST_F(BillStatus, TheBatchCheckReadsEveryResultSetAndNotUseRunsWithoutASwitch)
{
    Desktop d = NewDesktop();
    // Sends the check with an update of W03's address. Neither step carries a delta.
    auto send = [&](const QString &check) {
        QString error;
        const bool ok = d.proxy->UpDataBill(
            COMPANIES,
            vk::Variant::array({vk::Variant(QStringLiteral("UpdateCheck")), vk::Variant(QStringLiteral("ExecSQL"))}),
            vk::Variant::array({vk::Variant(check),
                                vk::Variant(QStringLiteral("UPDATE Stock SET FAddress = N'x' WHERE FNumber = 'W03'"))}),
            vk::Variant::array({vk::Variant::null(), vk::Variant::null()}), error);
        return ok;
    };
    // Both results are empty or NULL, so the batch goes through.
    EXPECT_TRUE(send(QStringLiteral("select ''\rselect NULL")));
    // Only the second result has a value, and the batch is still refused: every result set is
    // read.
    EXPECT_FALSE(send(QStringLiteral("select ''\rselect N'原料仓 纸箱88'")));
    // The address set by the accepted batch is there.
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from Stock where FAddress = N'x'")),
              QStringList{QStringLiteral("1")});
    // The query names its database itself, [DEMODATA].dbo.
    const vk::Variant count =
        d.proxy->GetVarDB(QStringLiteral("Not Use"), QStringLiteral("select count(*) from [DEMODATA].dbo.Stock"));
    EXPECT_EQ(count.toString().trimmed(), QStringLiteral("3"));
}

} // namespace

namespace {

const QString OpenSalesOrder = QStringLiteral("{E2015522-40CB-ACD0-249A-45845DBE3023}");

// Each audit of the sales order makes one delivery draft with a fixed note and as many lines as
// the order, and each unaudit removes it. Once the draft is audited, unaudit is refused and the
// draft stays.
TEST_F(BillStatus, ASalesOrderAuditMakesOneDeliveryDraftThatUnauditRemovesUnlessItWasAudited)
{
    Desktop d = NewDesktop();
    auto bill = Open(*d.proxy, SalesOrderModule, QStringLiteral("SOOrder"), OpenSalesOrder);
    auto drafts = [&] {
        return Value(QStringLiteral("select count(*) from SOOutStock where FSrurceVKI='") + OpenSalesOrder + "'");
    };
    const double lines =
        Value(QStringLiteral("select count(*) from SOOrderEntry where MASVKI='") + OpenSalesOrder + "'");
    // Two rounds show that an unaudit leaves nothing that would add a second draft or block the
    // next audit.
    for (int round = 0; round < 2; ++round) {
        bill->ActAExecute();
        ASSERT_EQ(Status(QStringLiteral("SOOrder"), OpenSalesOrder), 1)
            << round << (boxes.empty() ? std::string() : boxes.back().toStdString());
        EXPECT_EQ(drafts(), 1) << round;
        EXPECT_EQ(Rows(QStringLiteral("select FNote from SOOutStock where FSrurceVKI='") + OpenSalesOrder + "'"),
                  QStringList{QStringLiteral(u"由订单生成")});
        EXPECT_EQ(Value(QStringLiteral("select count(*) from SOOutStockEntry e inner join SOOutStock h on h.VKI = "
                                       "e.MASVKI where h.FSrurceVKI='") +
                        OpenSalesOrder + "'"),
                  lines);
        bill->ActAExecute();
        ASSERT_EQ(Status(QStringLiteral("SOOrder"), OpenSalesOrder), 0) << round;
        EXPECT_EQ(drafts(), 0) << round;
    }
    // Once the draft is audited the order stays audited.
    bill->ActAExecute();
    // Marks the draft as audited directly in the database.
    Sql("DEMODATA", "UPDATE SOOutStock SET FStatus = 1 WHERE FSrurceVKI = '" + OpenSalesOrder + "'");
    boxes.clear();
    bill->ActAExecute();
    // The refusal says what holds the order.
    EXPECT_TRUE(Saw(QStringLiteral(u"本单据已经确认不能反审\r已被销售出库使用")))
        << (boxes.empty() ? "" : boxes.back().toStdString());
    EXPECT_EQ(Status(QStringLiteral("SOOrder"), OpenSalesOrder), 1);
    EXPECT_EQ(drafts(), 1);
}

// The checks of the BeforeSave text on the demo's bills, each with the text it
// refuses with, or passing.
TEST_F(BillStatus, ChecksRefuseWithTheirMessagesAndPassOtherwise)
{
    // Each case writes its BeforeSave text into every rule row and runs the before-save rules for
    // its action and key. It passes only when no refusal is expected; otherwise exactly one box
    // carries the refusal text.
    Desktop d = NewDesktop();
    struct Case {
        const char *what;
        QString module, table, key, text;
        const char16_t *action;
        QString refusal; // empty: passes
    };
    const QString received = QStringLiteral("{57EE05CD-E009-02C7-7EBF-F20686734721}"); // received whole
    const QString unreceived = QStringLiteral("{37DC76FB-0F17-A300-7E62-AA0A1DF9FD78}");
    // Gives a line of the unreceived order price 0. This stays for the rest of the test, and the
    // first case refuses because of it.
    Sql("DEMODATA", "UPDATE POOrderEntry SET FPrice = 0 WHERE VKI = '{230D977E-E225-7159-4720-771F8CA81811}'");
    const Case cases[] = {
        {"an order with a line of price 0", OrderModule, QStringLiteral("POOrder"), unreceived,
         QStringLiteral("OnCheckAudit(TableType:FCdss,CheckField:FPrice,KeyVKI:MASVKI);"), u"审核",
         QStringLiteral(u"本单据存在无单价项不能审核")},
        {"an order whose lines all have prices", OrderModule, QStringLiteral("POOrder"), received,
         QStringLiteral("OnCheckAudit(TableType:FCdss,CheckField:FPrice,KeyVKI:MASVKI);"), u"审核", QString()},
        {"an order whose goods were received", OrderModule, QStringLiteral("POOrder"), received,
         QStringLiteral("CheckSrurce(CheckField:FInQty,TableType:FCdss,KeyVKI:MASVKI);"), u"反审",
         QStringLiteral(u"本单据已经产生下级不能反审")},
        {"an order nothing was received for", OrderModule, QStringLiteral("POOrder"), unreceived,
         QStringLiteral("CheckSrurce(CheckField:FInQty,TableType:FCdss,KeyVKI:MASVKI);"), u"反审", QString()},
        {"receipt lines point to the order's lines", OrderModule, QStringLiteral("POOrder"), received,
         QStringLiteral("CheckSrurceBill(FindKeyField:FCdss.VKI,CheckField:FQty,TableType:FCdss,BillMod:Zelvo0202,"
                        "KeyVKI:FOrderInterID);"),
         u"反审", QStringLiteral(u"本单据已经确认不能反审\r已被采购入库使用")},
        {"received quantities above the ordered ones", OrderModule, QStringLiteral("POOrder"), received,
         QStringLiteral("CheckUpSrurce(FSrurecBill:Cdss,FExecutedQTY:FQty,FSrurceQTY:FInQty);"), u"修改", QString()},
        {"another order of the same supplier", OrderModule, QStringLiteral("POOrder"), received,
         QStringLiteral("CheckRepeat(Fileds:FSupplier);"), u"修改", QString()},
        {"receipts point to the order", OrderModule, QStringLiteral("POOrder"), received,
         QStringLiteral("CheckItemDel();"), u"删除", QStringLiteral(u"本资料已被使用不能删除！")},
        {"no receipt points to the order", OrderModule, QStringLiteral("POOrder"), unreceived,
         QStringLiteral("CheckItemDel();"), u"删除", QString()},
    };
    for (const Case &c : cases) {
        boxes.clear();
        auto bill = Open(*d.proxy, c.module, c.table, c.key);
        vk::DataSet &cds = *bill->FindDataSet(QStringLiteral("CDS"));
        // Filter off so every rule row is rewritten. Each case's window is discarded, so the
        // filter is not restored.
        cds.setFiltered(false);
        for (cds.first(); !cds.eof(); cds.next()) {
            cds.edit();
            cds.fieldByName(QStringLiteral("BeforeSave")).setAsString(c.text);
            cds.post();
        }
        // Merged so the rule texts stand as data when the rules read them.
        cds.mergeChangeLog();
        // The rules reach the bill's data through this host.
        BillRuleHost host(*bill);
        QString sql, notices;
        const bool passed = RunBeforeSaveRules(c.module, QString::fromUtf16(c.action), c.key, sql, notices, host);
        EXPECT_EQ(passed, c.refusal.isEmpty()) << c.what;
        if (!c.refusal.isEmpty()) {
            ASSERT_EQ(boxes.size(), 1u) << c.what;
            EXPECT_EQ(boxes[0], c.refusal) << c.what;
        }
    }
    // The same supplier's other order: the repeat check refuses a second one.
    Sql("DEMODATA", "UPDATE POOrder SET FSupplier = 'S003' WHERE VKI = '" + unreceived + "'");
    boxes.clear();
    auto bill = Open(*d.proxy, OrderModule, QStringLiteral("POOrder"), unreceived);
    vk::DataSet &cds = *bill->FindDataSet(QStringLiteral("CDS"));
    cds.setFiltered(false);
    for (cds.first(); !cds.eof(); cds.next()) {
        cds.edit();
        cds.fieldByName(QStringLiteral("BeforeSave")).setAsString(QStringLiteral("CheckRepeat(Fileds:FSupplier);"));
        cds.post();
    }
    cds.mergeChangeLog();
    BillRuleHost host(*bill);
    QString sql, notices;
    EXPECT_FALSE(RunBeforeSaveRules(OrderModule, QStringLiteral(u"修改"), unreceived, sql, notices, host));
    EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral(u" 供应商 重复不能保存！")});
}

} // namespace

namespace {

// Parameter texts to statements, on the 采购订单 window (tables from its definitions).
TEST_F(BillStatus, CommandTextsGiveTheirStatements)
{
    // Runs AfterSave texts through the after-save rules on the 采购订单 window. It compares the
    // statements and checks each gives with the expected text.
    Desktop d = NewDesktop();
    const QString K = QStringLiteral("{1A61DBE2-2E44-158B-AE97-BA94D0EDA82F}");
    // After-save text, action, expected statements, and expected check text. check defaults to
    // empty: no check statement expected.
    struct Case {
        const char *what;
        QString after;
        const char16_t *action;
        QString statements; // the run's SQL
        QString check = {};
    };
    // Cases whose expected text holds the key literally, so they run with K only.
    const Case cases[] = {
        {"a close mark of the whole bill",
         QStringLiteral("SetCloseQty(SetTableType:FCdss,SetField:FNote,CloseVE:'x',KCloseVE:NULL,KeyVKI:MASVKI);"),
         u"关闭", QStringLiteral("UPDATE POOrderEntry Set FNote = 'x' where MASVKI='") + K + QStringLiteral("'\r")},
        {"a cost update after a save",
         QStringLiteral("UpdateCost(UpdateTable:Item,UpdateField:FPrice,UpdateKeyS:FNumber,SumTable:POOrderEntry,"
                        "SumField:FQty,SumKeyS:MASVKI);"),
         u"修改",
         QStringLiteral("UPDATE Item SET FPrice=Item.FPrice + T.FQty FROM Item INNER JOIN (SELECT MASVKI, SUM(FQty) AS "
                        "FQty FROM POOrderEntry WHERE (MASVKI='") +
             K + QStringLiteral("') GROUP BY MASVKI) AS T ON Item.FNumber = T.MASVKI\r")},
        {"a stock line with more stock columns than document columns and NewInserts first (ignored)",
         QStringLiteral(
             "UpdateStor(NewInserts:A/B,StorBillMod:Zelvo0108,StorBillName:FTableName,StorBillKeys:FMaterialID,"
             "SrurceKeys:FItem,SrurceType:FCdss,SrurceMASField:MASVKI,UpdateField:FQty/FUseQty,SrurceField:FQty,"
             "UpdateType:-);"),
         u"修改",
         QStringLiteral(
             "UPDATE ICInventory SET FQty = ICInventory.FQty-FCdss.FQty,FUseQty = ICInventory.FUseQty-FCdss. "
             "FROM ICInventory INNER JOIN (SELECT FItem,SUM(FQty) AS FQty,SUM() AS  FROM POOrderEntry WHERE     "
             "(MASVKI ='") +
             K + QStringLiteral("') GROUP BY FItem) AS FCdss ON ICInventory.FMaterialID=FCdss.FItem\r")},
        {"a stored query with every placeholder", QStringLiteral("OnAuditExecQueAFrom(QueryBill:StatusLog);"), u"审核",
         QStringLiteral("UPDATE POOrder SET SCRUTINY='") + UserName +
             QStringLiteral("',SCRUTIME=GETDATE() WHERE VKI='") + K + QStringLiteral("'\rselect 'AD', '") + UserName +
             QStringLiteral("', [DEMOSYS], '") + K + QStringLiteral("', '审核'\r")},
    };
    // Stored query for the OnAuditExecQueAFrom case. Its placeholders become 'AD', the user name
    // quoted, [DEMOSYS] unquoted, the key quoted, and the right name quoted.
    Sql("DEMOSYS", QStringLiteral("INSERT INTO sysQuery (FBillNo, FName, FSQLString) VALUES (N'StatusLog', N'x', "
                                  "N'select [VkUser], [UserName], [DBNAME], [VKI], [RightName]')"));
    // Marks where the key goes in the expected texts of the keyed cases.
    const QString key = QStringLiteral("@KEY@");
    // Audit cases start with the SCRUTINY stamp update and unaudit cases with its clearing.
    // Statements end with "\r". The first case's check collects the names of items that would fall
    // below zero.
    const Case keyed[] = {
        {"an audit stock line with its negative-stock check, a filter and a key select",
         QStringLiteral("OnAuditUpdateStorA(StorBillMod:Zelvo0108,StorBillName:FTableName,StorBillKeys:FMaterialID/"
                        "FStockID,SrurceKeys:FItem/FStock,SrurceType:FCdss,SrurceMASField:MASVKI,UpdateField:FQty,"
                        "SrurceField:FQty,UpdateType:-,CheckStor:True,SrurceFilter: AND FQty<>0/1,"
                        "SrurceSQLAdd:%s AS FBill/ FStock,);"),
         u"审核",
         QStringLiteral(u"UPDATE POOrder SET SCRUTINY='系统管理员',SCRUTIME=GETDATE() WHERE VKI='") + key +
             QStringLiteral("'\rUPDATE ICInventory SET FQty = ICInventory.FQty-FCdss.FQty FROM ICInventory INNER JOIN "
                            "(SELECT '") +
             key +
             QStringLiteral(
                 "' AS FBill, FStock,FItem,FStock,SUM(FQty) AS FQty FROM POOrderEntry WHERE     (MASVKI ='") +
             key +
             QStringLiteral("') AND FQty<>0,1 GROUP BY FItem,FStock) AS FCdss ON ICInventory.FMaterialID=FCdss.FItem "
                            "and ICInventory.FStockID=FCdss.FStock\r"),
         QStringLiteral("SET NOCOUNT ON;\r DECLARE @sql_col VARCHAR(8000)\rset @sql_col=''\r SELECT @sql_col= "
                        "@sql_col+ISNULL(L0.FName,CONVERT(nvarchar(100),FCdss.FItem))+' '+Char(13) FROM "
                        "ICInventory RIGHT JOIN (SELECT '") +
             key +
             QStringLiteral(
                 "' AS FBill, FStock,FItem,FStock,SUM(FQty) AS FQty FROM POOrderEntry WHERE     (MASVKI ='") +
             key +
             QStringLiteral("') AND FQty<>0,1 GROUP BY FItem,FStock) AS FCdss ON ICInventory.FMaterialID=FCdss.FItem "
                            "and ICInventory.FStockID=FCdss.FStock LEFT JOIN Item_V AS L0 ON L0.FNumber=FCdss.FItem "
                            "where ISNULL(ICInventory.FQty,0)-FCdss.FQty<-0\r SELECT @sql_col\r SET NOCOUNT OFF;")},
        {"an unaudit stock line with a cost column and no check",
         QStringLiteral("OnUnAuditUpdateStorA(StorBillMod:Zelvo0108,StorBillName:FTableName,StorBillKeys:FMaterialID,"
                        "SrurceKeys:FItem,SrurceType:FCdss,SrurceMASField:MASVKI,UpdateField:FQty/FUseQty,"
                        "SrurceField:FQty/FQty,UpdateType:+,UpdateCost:FAmount,SrurceCost:FAmount);"),
         u"反审",
         QStringLiteral("UPDATE POOrder SET SCRUTINY='',SCRUTIME=NULL WHERE VKI='") + key +
             QStringLiteral("'\rUPDATE ICInventory SET FQty = ICInventory.FQty+FCdss.FQty,FUseQty = "
                            "ICInventory.FUseQty+FCdss.FQty,FAmount = ICInventory.FAmount+FCdss.FAmount FROM "
                            "ICInventory INNER JOIN (SELECT FItem,SUM(FQty) AS FQty,SUM(FQty) AS FQty,SUM(FAmount) AS "
                            "FAmount FROM POOrderEntry WHERE     (MASVKI ='") +
             key + QStringLiteral("') GROUP BY FItem) AS FCdss ON ICInventory.FMaterialID=FCdss.FItem\r"),
         QString()},
        {"audit fields with a quoted text, a NULL, a date and a divided value",
         QStringLiteral("OnAuditUpdateBillFields(BillTable:POOrder,DataTable:POOrderEntry,UPDATEField:FNote/FDate/"
                        "FPrice/FQty,DataField:'it''s'/'2024-02-29 10:30:00'/NULL/FQty//2.5,BillKeys:VKI,"
                        "ToKeys:MASVKI,WhereField:MASVKI,SQLFilter: AND POOrder.FStatus=0);"),
         u"审核",
         QStringLiteral(u"UPDATE POOrder SET SCRUTINY='系统管理员',SCRUTIME=GETDATE() WHERE VKI='") + key +
             QStringLiteral("'\r UPDATE POOrder SET FNote='it''s', FDate='2024-02-29 10:30:00', FPrice=NULL, "
                            "FQty=FQty/2.5 FROM POOrder INNER JOIN POOrderEntry ON POOrder.VKI=POOrderEntry.MASVKI "
                            "WHERE (POOrderEntry.MASVKI = '") +
             key + QStringLiteral("') AND POOrder.FStatus=0\r")},
        {"unaudit fields, whose keys are columns only",
         QStringLiteral("OnUnAuditUpdateBillFields(BillTable:POOrder,DataTable:POOrderEntry,UPDATEField:FNote,"
                        "DataField:NULL,BillKeys:(POOrder.VKI),ToKeys:MASVKI,WhereField:POOrderEntry.MASVKI);"),
         u"反审",
         QStringLiteral("UPDATE POOrder SET SCRUTINY='',SCRUTIME=NULL WHERE VKI='") + key +
             QStringLiteral("'\r UPDATE POOrder SET FNote=NULL FROM POOrder INNER JOIN POOrderEntry ON "
                            "POOrder.(POOrder.VKI)=POOrderEntry.MASVKI WHERE (POOrderEntry.MASVKI = '") +
             key + QStringLiteral("')\r")},
        {"bill fields after a save",
         QStringLiteral("UpdateBillFields(BillTable:POOrder,DataTable:POOrderEntry,UPDATEField:FAllAmount,"
                        "DataField:-1.25,BillKeys:VKI/FBillNo,ToKeys:MASVKI/FNote,WhereField:MASVKI);"),
         u"修改",
         QStringLiteral(" UPDATE POOrder SET FAllAmount = -1.25 FROM POOrder INNER JOIN POOrderEntry ON "
                        "POOrder.VKI=POOrderEntry.MASVKI and POOrder.FBillNo=POOrderEntry.FNote WHERE "
                        "(POOrderEntry.MASVKI = '") +
             key + QStringLiteral("')\r")},
    };
    // The case's AfterSave text run on the window for the key, its statements and check compared
    // with the case's, the key standing quoted (a quote in it doubled) where it has "@KEY@".
    const auto check = [&](const Case &c, const QString &k) {
        // A fresh window per run, with the case's AfterSave on every rule row and merged. The run
        // must succeed and raise no box.
        boxes.clear();
        auto bill = Open(*d.proxy, OrderModule, QStringLiteral("POOrder"), K);
        vk::DataSet &cds = *bill->FindDataSet(QStringLiteral("CDS"));
        cds.setFiltered(false);
        for (cds.first(); !cds.eof(); cds.next()) {
            cds.edit();
            cds.fieldByName(QStringLiteral("AfterSave")).setAsString(c.after);
            cds.post();
        }
        cds.mergeChangeLog();
        BillRuleHost host(*bill);
        QString sql, notices, checks;
        EXPECT_TRUE(RunAfterSaveRules(OrderModule, QString::fromUtf16(c.action), k, checks, sql, notices, host))
            << c.what;
        // Each quote in the key is doubled: "{O'NEIL-1}" stands as "{O''NEIL-1}" wherever @KEY@
        // appears.
        const QString quoted = QString(k).replace(QLatin1Char('\''), QStringLiteral("''"));
        EXPECT_EQ(sql, QString(c.statements).replace(key, quoted)) << c.what << "\n" << sql.toStdString();
        EXPECT_EQ(checks, QString(c.check).replace(key, quoted)) << c.what << "\n" << checks.toStdString();
        EXPECT_TRUE(boxes.empty()) << c.what;
    };
    // Keyed cases run with K and with a key containing a quote.
    for (const Case &c : keyed)
        for (const QString &k : {K, QStringLiteral("{O'NEIL-1}")})
            check(c, k);
    for (const Case &c : cases)
        check(c, K);
}

} // namespace

namespace {

// An audited sample receipt into 原料仓: I0111, I0054 and I0049 had no stock there before it.
const QString AuditedReceipt = QStringLiteral("{DFE01893-F3AE-D0B6-C7AC-1491DEF88334}");
const QString DeliveryModule = QStringLiteral("Zelvo0302");

// Fixture for stock bills: builds new bills and keeps the last save's condition for the reload.
class StockBills : public BillStatus {
protected:
    // New bill in 添加 with the table's columns from an empty-row select, the given key and today's
    // date. The header goes into edit only if it is neither inserting nor editing. Nothing is
    // saved yet.
    std::unique_ptr<TFBILL> NewBill(TKQW &proxy, const QString &module, const QString &table, const QString &key)
    {
        auto bill = std::make_unique<TFBILL>();
        bill->ModuleIdText = module;
        bill->Proxy = &proxy;
        bill->setWindowTitle(QStringLiteral(u"添加"));
        bill->Cds1().setData(
            proxy.OpenData(QStringLiteral("select * from ") + table + QStringLiteral(" where 1=-1")).toBytes());
        InitBillForm(*bill, module, proxy);
        vk::DataSet &h = bill->Cds1();
        if (h.state() != vk::DataSetState::Insert && h.state() != vk::DataSetState::Edit)
            h.edit();
        h.fieldByName(QStringLiteral("VKI")).setAsString(key);
        h.fieldByName(QStringLiteral("FDate")).setValue(vk::Variant(QDateTime::currentDateTime()));
        return bill;
    }
    // A delivery of (item, quantity) lines from one warehouse, not saved yet.
    std::unique_ptr<TFBILL> NewDelivery(TKQW &proxy, const QString &stock,
                                        const std::vector<std::pair<QString, double>> &lines)
    {
        // Lines are numbered from 1 at price 1.5, so 41 pieces make an amount of 61.5. Each line
        // names the same layer.
        auto bill = NewBill(proxy, DeliveryModule, QStringLiteral("SOOutStock"), NewKey());
        bill->Cds1().fieldByName(QStringLiteral("FCustomer")).setAsString(QStringLiteral("C001"));
        bill->Cds1().fieldByName(QStringLiteral("FStock")).setAsString(stock);
        int entry = 0;
        vk::DataSet &d = *bill->DetailDataSet(QStringLiteral("Cdss"));
        for (const auto &[item, qty] : lines) {
            d.append();
            d.fieldByName(QStringLiteral("VKI")).setAsString(NewKey());
            d.fieldByName(QStringLiteral("MASVKI"))
                .setAsString(bill->Cds1().fieldByName(QStringLiteral("VKI")).asString());
            d.fieldByName(QStringLiteral("FEntryID")).setValue(++entry);
            d.fieldByName(QStringLiteral("FItem")).setAsString(item);
            d.fieldByName(QStringLiteral("FQty")).setValue(qty);
            d.fieldByName(QStringLiteral("FPrice")).setValue(1.5);
            d.fieldByName(QStringLiteral("FAmount")).setValue(qty * 1.5);
            // Every delivery line names a cost layer of an audited receipt.
            d.fieldByName(QStringLiteral("FLayer")).setAsString(AnyLayer());
            d.post();
        }
        return bill;
    }
    // The layer that holds the most: a layer gives no more than it holds.
    QString AnyLayer()
    {
        // Largest FUseQty first, ties broken by key, so the choice is repeatable. Gives an empty
        // text when there is no layer.
        return Rows(QStringLiteral("select top 1 VKI from FIFOLayer_V order by FUseQty desc, VKI")).value(0);
    }
    // The condition goes into the fixture member, and Reload reads back by it.
    bool Save(TFBILL &bill)
    {
        QString notices;
        return bill.SaveBill(notices, condition);
    }
    // Saved again as "修改", read back by the last save's condition.
    void Reload(TFBILL &bill)
    {
        QString notices;
        bill.setWindowTitle(QStringLiteral(u"修改"));
        bill.ReloadBill(notices, condition);
    }
    QString condition;
    // The column summed over the warehouse's rows of the item, 0 when there are none.
    double Stock(const QString &stock, const QString &item, const char *column)
    {
        return Value(QStringLiteral("select ISNULL(SUM(") + QString::fromLatin1(column) +
                     QStringLiteral("),0) from ICInventory where FStock='") + stock +
                     QStringLiteral("' and FMaterialID='") + item + "'");
    }
};

// The sample stock matches the audited receipt. Unaudit takes its goods out of W01: I0111 goes to
// 0 and I0023 goes from 50 to 40. Auditing again restores the snapshot exactly.
TEST_F(StockBills, AnAuditedSampleReceiptUnauditsAndAuditsBackExactly)
{
    // The sample stock holds what the receipt brought in, with its value.
    EXPECT_EQ(W01(QStringLiteral("I0111")), 36);
    EXPECT_NEAR(W01(QStringLiteral("I0111"), "FInAmount"), 954.00, 1e-6);
    EXPECT_EQ(W01(QStringLiteral("I0023")), 50);
    const QStringList before = Snapshot();
    Desktop d = NewDesktop();
    auto bill = Open(*d.proxy, ReceiptModule, QStringLiteral("POInStock"), AuditedReceipt);
    bill->ActAExecute();
    ASSERT_EQ(Status(QStringLiteral("POInStock"), AuditedReceipt), 0)
        << (boxes.empty() ? "" : boxes.back().toStdString());
    EXPECT_EQ(W01(QStringLiteral("I0111")), 0);
    EXPECT_EQ(W01(QStringLiteral("I0111"), "FUseQty"), 0);
    EXPECT_NEAR(W01(QStringLiteral("I0111"), "FInAmount"), 0, 1e-6);
    EXPECT_EQ(W01(QStringLiteral("I0023")), 40);
    bill->ActAExecute();
    ASSERT_EQ(Status(QStringLiteral("POInStock"), AuditedReceipt), 1);
    EXPECT_EQ(Snapshot(), before);
}

// Saving a delivery takes only available stock (FUseQty). Audit also takes FQty, and unaudit gives
// FQty back while the saved bill keeps FUseQty taken.
TEST_F(StockBills, ADeliveryTakesAvailableStockOnSaveAndStockOnAudit)
{
    Desktop d = NewDesktop();
    const QString item = QStringLiteral("I0001");
    const double qty = Stock(QStringLiteral("W02"), item, "FQty");
    const double use = Stock(QStringLiteral("W02"), item, "FUseQty");
    // More than 8 available, so both the 5 and the 8 fit.
    ASSERT_GT(use, 8);
    auto bill = NewDelivery(*d.proxy, QStringLiteral("W02"), {{item, 5}});
    ASSERT_TRUE(Save(*bill)) << (boxes.empty() ? "" : boxes.back().toStdString());
    EXPECT_EQ(Stock(QStringLiteral("W02"), item, "FUseQty"), use - 5);
    EXPECT_EQ(Stock(QStringLiteral("W02"), item, "FQty"), qty);
    // Changed to 8: the stored 5 are given back, the 8 taken.
    Reload(*bill);
    vk::DataSet &lines = *bill->DetailDataSet(QStringLiteral("Cdss"));
    lines.first();
    lines.edit();
    // Setting or posting can throw on refusal; the failure then shows the last box.
    try {
        lines.fieldByName(QStringLiteral("FQty")).setValue(8);
        lines.post();
    } catch (const std::exception &) {
        FAIL() << (boxes.empty() ? "no box" : boxes.back().toStdString());
    }
    ASSERT_TRUE(Save(*bill)) << (boxes.empty() ? "" : boxes.back().toStdString());
    // The stored 5 were given back before the 8 were taken: use − 8, not use − 13.
    EXPECT_EQ(Stock(QStringLiteral("W02"), item, "FUseQty"), use - 8);
    // Audit takes 结存数量 too; unaudit gives it back, the saved bill keeps 可用数量.
    const QString key = bill->Cds1().fieldByName(QStringLiteral("VKI")).asString();
    bill->ActAExecute();
    ASSERT_EQ(Status(QStringLiteral("SOOutStock"), key), 1) << (boxes.empty() ? "" : boxes.back().toStdString());
    EXPECT_EQ(Stock(QStringLiteral("W02"), item, "FQty"), qty - 8);
    EXPECT_EQ(Stock(QStringLiteral("W02"), item, "FUseQty"), use - 8);
    bill->ActAExecute();
    ASSERT_EQ(Status(QStringLiteral("SOOutStock"), key), 0);
    EXPECT_EQ(Stock(QStringLiteral("W02"), item, "FQty"), qty);
    EXPECT_EQ(Stock(QStringLiteral("W02"), item, "FUseQty"), use - 8);
}

// A delivery beyond stock is refused on save and names only the short items, with nothing stored.
// A delivery saved within available stock is refused at audit once FQty has dropped below it.
TEST_F(StockBills, ADeliveryBeyondTheStockIsRefusedAndChangesNothing)
{
    Desktop d = NewDesktop();
    const QStringList before = Snapshot();
    const double deliveries = Value(QStringLiteral("select count(*) from SOOutStock"));
    // 原料仓 holds 40 of I0001 and never received I0088.
    auto bill =
        NewDelivery(*d.proxy, QStringLiteral("W01"),
                    {{QStringLiteral("I0001"), 41}, {QStringLiteral("I0088"), 1}, {QStringLiteral("I0002"), 3}});
    // 41 of I0001 exceeds the 40 held and I0088 has none, while 3 of I0002 fits. Only the first
    // two are named.
    EXPECT_FALSE(Save(*bill));
    ASSERT_FALSE(boxes.empty());
    const QString box = boxes.back();
    EXPECT_TRUE(box.startsWith(QStringLiteral(u"本单据不能添加\r"))) << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral(u"钢板1 "))) << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral(u"纸箱88"))) << box.toStdString();
    EXPECT_FALSE(box.contains(QStringLiteral(u"电阻2"))) << box.toStdString();
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Value(QStringLiteral("select count(*) from SOOutStock")), deliveries);

    // Saved within 可用数量, then the goods went elsewhere: the audit is refused.
    auto fits = NewDelivery(*d.proxy, QStringLiteral("W01"), {{QStringLiteral("I0001"), 30}});
    ASSERT_TRUE(Save(*fits)) << (boxes.empty() ? "" : boxes.back().toStdString());
    Reload(*fits);
    // FQty 20 is below the 30 saved, so the audit would go negative.
    Sql("DEMODATA", "UPDATE ICInventory SET FQty = 20 WHERE FStock = 'W01' AND FMaterialID = 'I0001'");
    const QStringList saved = Snapshot();
    const QString key = fits->Cds1().fieldByName(QStringLiteral("VKI")).asString();
    boxes.clear();
    fits->ActAExecute();
    ASSERT_FALSE(boxes.empty());
    EXPECT_TRUE(boxes.back().startsWith(QStringLiteral(u"本单据存在负库存不能审核\r"))) << boxes.back().toStdString();
    EXPECT_TRUE(boxes.back().contains(QStringLiteral(u"钢板1"))) << boxes.back().toStdString();
    EXPECT_EQ(Status(QStringLiteral("SOOutStock"), key), 0);
    // The refused audit leaves everything as it was after the save.
    EXPECT_EQ(Snapshot(), saved);
}

// A receipt stores the item's latest price on save. The same supplier's delivery note a second
// time is refused, a missing note is refused, and a new note saves with the new price.
TEST_F(StockBills, AReceiptTakesItsDeliveryNoteOnceAndSetsTheItemsLatestPrice)
{
    Desktop d = NewDesktop();
    // One-line receipt of 2 × I0083 at the given price from S001 into W01. The note is set only
    // when given.
    auto receipt = [&](const QString &note, double price) {
        auto bill = NewBill(*d.proxy, ReceiptModule, QStringLiteral("POInStock"), NewKey());
        bill->Cds1().fieldByName(QStringLiteral("FSupplier")).setAsString(QStringLiteral("S001"));
        bill->Cds1().fieldByName(QStringLiteral("FStock")).setAsString(QStringLiteral("W01"));
        if (!note.isEmpty())
            bill->Cds1().fieldByName(QStringLiteral("FDeliveryNo")).setAsString(note);
        AddLine(*bill, 1, QStringLiteral("I0083"), 2, price);
        return bill;
    };
    auto first = receipt(QStringLiteral("SH-7001"), 12.5);
    ASSERT_TRUE(Save(*first)) << (boxes.empty() ? "" : boxes.back().toStdString());
    EXPECT_EQ(Value(QStringLiteral("select FLastPrice from Item where FNumber='I0083'")), 12.5);
    // The receipt count after the first save; refused saves must leave it unchanged.
    const double receipts = Value(QStringLiteral("select count(*) from POInStock"));
    // The same supplier's note again: refused, nothing saved, the price stays.
    boxes.clear();
    auto again = receipt(QStringLiteral("SH-7001"), 13);
    EXPECT_FALSE(Save(*again));
    EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral(u" 供应商 送货单号 重复不能保存！")});
    EXPECT_EQ(Value(QStringLiteral("select count(*) from POInStock")), receipts);
    EXPECT_EQ(Value(QStringLiteral("select FLastPrice from Item where FNumber='I0083'")), 12.5);
    // Without a note: refused by the required field.
    boxes.clear();
    auto none = receipt(QString(), 14);
    EXPECT_FALSE(Save(*none));
    EXPECT_EQ(Value(QStringLiteral("select count(*) from POInStock")), receipts);
    // Another note: saved, the price follows.
    auto next = receipt(QStringLiteral("SH-7002"), 14);
    ASSERT_TRUE(Save(*next)) << (boxes.empty() ? "" : boxes.back().toStdString());
    EXPECT_EQ(Value(QStringLiteral("select FLastPrice from Item where FNumber='I0083'")), 14);
}

// The demo order's own checks through its buttons: a received order is not
// unaudited, a line without price is not audited, a line's quantity may not go
// below what receipts took; an order nothing was received for is audited and
// unaudited, and a quantity equal to the received one saves.
TEST_F(BillStatus, TheDemoOrderRefusesWhatItsChecksRefuseThroughItsButtons)
{
    // Each press sets the order's stored status, opens the order, applies its change, and clicks
    // its button. It then checks the stored status and either no box with "不能" or the expected
    // refusal with figures unchanged.
    Desktop d = NewDesktop();
    // The first order: 10 of its I0020 (26 ordered) are on a receipt.
    const QString received = QStringLiteral("{1738F7D9-3D9C-1724-11E2-0B8F6B0D549B}");
    const QString receivedLine = QStringLiteral("{90C192CF-D3AC-94AF-0F21-DDB66CAD4A26}");
    const QString unreceived = QStringLiteral("{37DC76FB-0F17-A300-7E62-AA0A1DF9FD78}");
    const QString unreceivedLine = QStringLiteral("{230D977E-E225-7159-4720-771F8CA81811}");
    // 10 received of the 26 ordered, so FNoInQty starts at 16.
    ASSERT_EQ(Value(QStringLiteral("select FInQty from POOrderEntry where VKI='") + receivedLine + "'"), 10);

    struct Press {
        const char *what;
        QString key;
        int status;         // stored before the press
        const char *action; // the button
        std::function<void(TFBILL &)> change;
        QString refusal; // empty: the action goes through
        int after;       // the stored status after the press
    };
    // A change that finds the received line by key and posts the given quantity on it.
    auto setQty = [&](double qty) {
        return [=](TFBILL &bill) {
            vk::DataSet &lines = *bill.DetailDataSet(QStringLiteral("Cdss"));
            ASSERT_TRUE(lines.locate(QStringLiteral("VKI"), vk::Variant(receivedLine)));
            lines.edit();
            lines.fieldByName(QStringLiteral("FQty")).setValue(qty);
            lines.post();
        };
    };
    const Press presses[] = {
        {"unaudit of an order receipts took from", received, 1, "ActA", nullptr,
         QStringLiteral(u"本单据已经产生下级不能反审"), 1},
        {"a quantity below the received one", received, 0, "ActSave", setQty(9),
         QStringLiteral(u"本单据存在超过任务的数量\r不能修改\r"), 0},
        {"a quantity equal to the received one", received, 0, "ActSave", setQty(10), QString(), 0},
        {"audit of an order nothing was received for", unreceived, 0, "ActA", nullptr, QString(), 1},
        {"its unaudit", unreceived, 1, "ActA", nullptr, QString(), 0},
        {"audit with a line without price", unreceived, 0, "ActA",
         [&](TFBILL &) { Sql("DEMODATA", "UPDATE POOrderEntry SET FPrice = 0 WHERE VKI = '" + unreceivedLine + "'"); },
         QStringLiteral(u"本单据存在无单价项不能审核"), 0},
    };
    for (const Press &p : presses) {
        // Each press starts from its own stored status, whatever the previous press left.
        Sql("DEMODATA", "UPDATE POOrder SET FStatus = " + QString::number(p.status) + " WHERE VKI = '" + p.key + "'");
        boxes.clear();
        auto bill = Open(*d.proxy, OrderModule, QStringLiteral("POOrder"), p.key);
        bill->show();
        ASSERT_TRUE(WaitFor([&] { return bill->isVisible(); })) << p.what;
        if (p.change)
            p.change(*bill);
        // Taken after the change, so a refusal is compared with the state the click started from.
        const QStringList before = Snapshot();
        QTest::mouseClick(Button(*bill, p.action), Qt::LeftButton);
        EXPECT_EQ(Status(QStringLiteral("POOrder"), p.key), p.after) << p.what;
        const std::string last = boxes.empty() ? std::string() : boxes.back().toStdString();
        if (p.refusal.isEmpty()) {
            EXPECT_TRUE(std::none_of(boxes.begin(), boxes.end(),
                                     [](const QString &b) { return b.contains(QStringLiteral(u"不能")); }))
                << p.what << ": " << last;
        } else {
            EXPECT_TRUE(Saw(p.refusal)) << p.what << ": " << last;
            // A refusal changes nothing: stock, order lines, totals and 在途数量 stay.
            EXPECT_EQ(Snapshot(), before) << p.what;
        }
    }
    // The refused save left the line as it was; the one that went through stored it.
    EXPECT_EQ(Value(QStringLiteral("select FQty from POOrderEntry where VKI='") + receivedLine + "'"), 10);
    // The saved 10 equals the 10 received, so 10 − 10 leaves 0 open.
    EXPECT_EQ(Value(QStringLiteral("select FNoInQty from POOrderEntry where VKI='") + receivedLine + "'"), 0);
    EXPECT_EQ(Value(QStringLiteral("select FInQty from POOrderEntry where VKI='") + receivedLine + "'"), 10);
}

} // namespace
