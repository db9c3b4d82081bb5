// Status actions from the standard-bill lists against the appserver with the
// demo business: audit and unaudit of a receipt from its list move stock and
// put it back exactly, every refusal leaves the data as it was and writes no
// log row, and the process steps move the audited orders only.
#include "BillSaveFixture.h"

#include "bills/TFReviewed.h"

#include "grid/DataGrid.h"
#include "grid/GridHeader.h"
#include "modules/ListStatusDelete.h"
#include "shell/UMain.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

// Keys (VKI) of demo-data bills that the tests pick in their lists: a receipt, an order whose
// lines a receipt uses, an audited order, and an order that the refusal test first sets to closed
// and then to completed.
const QString Receipt = QStringLiteral("{E01F5057-CA02-135E-92B1-D3F28EDE0D7A}");
const QString OrderInUse = QStringLiteral("{1738F7D9-3D9C-1724-11E2-0B8F6B0D549B}");
const QString AuditedOrder = QStringLiteral("{1A61DBE2-2E44-158B-AE97-BA94D0EDA82F}");
const QString CompletedOrder = QStringLiteral("{57EE05CD-E009-02C7-7EBF-F20686734721}");

// Each test gets a fresh desktop and a shown main window for the demo company. ServerProxy points
// at that desktop's proxy while the test runs. The boxes list collects message texts, and the
// tests clear it before each press they check.
class ListStatus : public BillListServer {
protected:
    void SetUp() override
    {
        // The base SetUp runs before anything of this fixture is built. TearDown undoes the steps
        // in reverse order.
        BillListServer::SetUp();
        d = NewDesktop();
        ServerProxy = d.proxy;
        // The main window gets the same proxy that ServerProxy holds, together with the desktop's
        // TCP link.
        main = std::make_unique<TFMain>(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
        main->show();
    }
    void TearDown() override
    {
        // The window is destroyed while ServerProxy still points at the proxy. Only after that is
        // the pointer cleared and the base TearDown run.
        main.reset();
        ServerProxy = nullptr;
        BillListServer::TearDown();
    }
    // Opens a list by its menu entry text on this test's main window. The result can be null, so
    // every caller asserts on it before using it.
    TFChild *List(const QString &entry) { return BillListServer::List(*main, entry); }
    // Stock, order lines and the bills' statuses.
    QStringList Snapshot()
    {
        // Joins the rows of five queries into one list. Each query is ordered, so two snapshots
        // are equal only when the data is equal. Inventory rows whose quantity, used quantity and
        // amount are all zero are left out. A row that an audit creates and an unaudit brings back
        // to zero therefore still compares equal. The last query adds only the number of receipt
        // lines.
        return Rows(QStringLiteral("select FStock, FMaterialID, FQty, FUseQty, FInAmount from ICInventory "
                                   "where FQty <> 0 or FUseQty <> 0 or FInAmount <> 0 order by FStock, FMaterialID")) +
               Rows(QStringLiteral("select VKI, FQty, FInQty, FNoInQty from POOrderEntry order by VKI")) +
               Rows(QStringLiteral("select VKI, FStatus from POOrder order by VKI")) +
               Rows(QStringLiteral("select VKI, FStatus from POInStock order by VKI")) +
               Rows(QStringLiteral("select count(*) from POInStockEntry"));
    }
    // Counts sysLog rows for one right name, using a session of its own on the server's DEMOSYS
    // database. It returns -1 when the query fails, so a failed read never matches an expected 0
    // or 1.
    qint64 LogRows(const QString &right)
    {
        appserver::tsql::Session session(server->DataDir(), QStringLiteral("DEMOSYS"));
        const auto result = session.execute(
            QStringLiteral("select count(*) from sysLog where FRightName=N'") + right + "'", QStringLiteral("DEMOSYS"));
        return result.ok ? result.resultSets.front().rows.front().front().toInt() : -1;
    }
    // True only when some collected box text equals the given text exactly; a text that merely
    // contains it does not count.
    bool Saw(const QString &text) const { return std::find(boxes.begin(), boxes.end(), text) != boxes.end(); }
    // Every cell of the list's grid as a grid given its rows anew shows it.
    static void ExpectShownAsAnew(TFChild &list, const char *when)
    {
        // Builds a second model over the same columns and data set. Any cell that the live model
        // kept from before the list was read again then shows up as a difference.
        vk::GridModel fresh(&list.DBGridEh1->columns());
        fresh.setDataSet(&list.Cds1);
        const QAbstractItemModel &shown = *list.DBGridEh1->model();
        // ASSERT inside this void helper returns only from the helper. The calling test goes on
        // and reports the failure at its end.
        ASSERT_EQ(shown.rowCount(), fresh.rowCount()) << when;
        ASSERT_EQ(shown.columnCount(), fresh.columnCount()) << when;
        for (int r = 0; r < fresh.rowCount(); ++r)
            for (int c = 0; c < fresh.columnCount(); ++c)
                ASSERT_EQ(shown.index(r, c).data(), fresh.index(r, c).data())
                    << when << " row " << r << " column " << c;
        // Grid rows count from zero and the data set's recNo counts from one, so record 3 must be
        // current at grid row 2.
        EXPECT_EQ(list.DBGridEh1->currentIndex().row(), list.Cds1.recNo() - 1) << when;
    }

    Desktop d;
    std::unique_ptr<TFMain> main;
};

TEST_F(ListStatus, ReceiptAuditedAndUnauditedFromItsListThroughTheButtons)
{
    TFChild *list = List(QStringLiteral(u"Zelvo0202 采购入库;标准单据"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(Select(*list, Receipt));
    // Taken before the audit, so that after the unaudit the whole state can be compared against
    // it.
    const QStringList before = Snapshot();
    // The list read again keeps its rows (on the first screen): only what changed is drawn again.
    const bool keeps = list->DBGridEh1->verticalScrollBar()->value() == 0;
    // Counts modelReset signals from here on. With keeps true, any reset during the list's reread
    // fails the test.
    QSignalSpy resets(list->DBGridEh1->model(), &QAbstractItemModel::modelReset);

    Press(*list, QStringLiteral(u"审核"));
    EXPECT_TRUE(Saw(QStringLiteral(u"是否审核?")));
    // After the audit the receipt's status is 1, item I0088 in warehouse W01 holds 35, and exactly
    // one audit row is logged.
    EXPECT_EQ(Rows("select FStatus from POInStock where VKI='" + Receipt + "'"), QStringList{"1"});
    EXPECT_EQ(Rows("select FQty from ICInventory where FStock='W01' and FMaterialID='I0088'"), QStringList{"35"});
    EXPECT_EQ(LogRows(QStringLiteral(u"审核")), 1);
    // The list shows the new status.
    ASSERT_TRUE(WaitFor(
        [&] { return Select(*list, Receipt) && list->Cds1.fieldByName(QStringLiteral("FStatus")).asInteger() == 1; }));
    ExpectShownAsAnew(*list, "audited");
    if (keeps) {
        EXPECT_EQ(resets.count(), 0);
    }

    // Cleared so the second press's box is looked for on its own. The same button, pressed on the
    // now audited receipt, asks to unaudit.
    boxes.clear();
    Press(*list, QStringLiteral(u"审核"));
    EXPECT_TRUE(Saw(QStringLiteral(u"是否反审?")))
        << QStringList(boxes.begin(), boxes.end()).join(QStringLiteral(" | ")).toStdString();
    // The entire snapshot must equal the one taken before the audit, so every stock row, order
    // line and status is back as it was.
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(LogRows(QStringLiteral(u"反审")), 1);
    ASSERT_TRUE(WaitFor(
        [&] { return Select(*list, Receipt) && list->Cds1.fieldByName(QStringLiteral("FStatus")).asInteger() == 0; }));
    ExpectShownAsAnew(*list, "unaudited");
}

// A receipt of awkward figures audited, unaudited and audited again from its list: one item on
// many lines that split a unit in three, a zero and a negative line, and an item the warehouse
// lacks with a 15-digit amount. Each audit adds the stored lines' sums exactly, each unaudit leaves
// the stock as it was to the last decimal.
TEST_F(ListStatus, AReceiptOfOddFiguresMovesStockExactlyThroughAuditUnauditAndAuditAgain)
{
    // A receipt inserted below as a draft with status 0, in warehouse W01.
    const QString receipt = QStringLiteral("{3C5E7A90-1B2D-4F6A-8C9E-0A1B2C3D4E5F}");
    Sql("DEMODATA", "INSERT INTO POInStock (VKI, FBillNo, FDeliveryNo, FDate, FSupplier, FStock, FStatus, FUser) "
                    "VALUES ('" +
                        receipt + "', 'RK-EXACT', 'SH-EXACT', GETDATE(), 'S001', 'W01', 0, N'系统管理员')");
    // Each entry supplies FEntryID, FItem, FQty, FPrice and FAmount, in the order of the INSERT's
    // columns. For I0088 the quantities sum to 0.33+0.33+0.34+0−2.5 = −1.50 and the amounts to
    // 0.11·3+0−10 = −9.67. These are the figures passed to plus below.
    const char *lines[] = {
        "1, 'I0088', 0.33, 0.33, 0.11", "2, 'I0088', 0.33, 0.33, 0.11",
        "3, 'I0088', 0.34, 0.33, 0.11", "4, 'I0088', 0, 5, 0",
        "5, 'I0088', -2.5, 4, -10",     "6, 'I0100', 1, 999999999999999.99, 999999999999999.99",
    };
    for (const char *line : lines)
        Sql("DEMODATA",
            "INSERT INTO POInStockEntry (VKI, MASVKI, FEntryID, FItem, FQty, FPrice, FAmount) VALUES (NEWID(), '" +
                receipt + "', " + QString::fromLatin1(line) + ")");
    // Sums every W01 row of the item. ISNULL makes an item with no row read as 0 0 0, and the
    // single result row comes back as one text.
    const auto stock = [&](const char *item) {
        return Rows(QStringLiteral("select ISNULL(SUM(FQty),0), ISNULL(SUM(FUseQty),0), ISNULL(SUM(FInAmount),0) "
                                   "from ICInventory where FStock='W01' and FMaterialID='") +
                    QString::fromLatin1(item) + "'")
            .value(0);
    };
    // The hand sums: what each item's stock holds once the receipt is audited.
    const auto plus = [&](const char *item, const char *qty, const char *amount) {
        // The database adds the hand sums to the current stock. The expected text then comes out
        // of the same query and formatting as the stock read, and the two compare as strings, down
        // to the last decimal.
        return Rows(QStringLiteral("select ISNULL(SUM(FQty),0) + ") + qty + ", ISNULL(SUM(FUseQty),0) + " + qty +
                    ", ISNULL(SUM(FInAmount),0) + " + amount +
                    " from ICInventory where FStock='W01' and FMaterialID='" + QString::fromLatin1(item) + "'")
            .value(0);
    };
    const QStringList before = Snapshot();
    // Evaluated before the list opens and before any audit, so it holds the stock before the
    // receipt plus the receipt's sums.
    const QString expected =
        plus("I0088", "-1.50", "-9.67") + QLatin1Char(' ') + plus("I0100", "1.00", "999999999999999.99");
    TFChild *list = List(QStringLiteral(u"Zelvo0202 采购入库;标准单据"));
    ASSERT_NE(list, nullptr);
    // Two rounds. The second audit starts from the stock that the first unaudit restored, so any
    // drift left behind by a round shows up in round 2.
    for (int round = 1; round <= 2; ++round) {
        boxes.clear();
        ASSERT_TRUE(Select(*list, receipt));
        Press(*list, QStringLiteral(u"审核"));
        ASSERT_EQ(Rows("select FStatus from POInStock where VKI='" + receipt + "'"), QStringList{"1"})
            << QStringList(boxes.begin(), boxes.end()).join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ((stock("I0088") + QLatin1Char(' ') + stock("I0100")).toStdString(), expected.toStdString())
            << "audit " << round;
        boxes.clear();
        // The list reads itself again after the audit, so the receipt is selected only once that
        // new read holds it.
        ASSERT_TRUE(WaitFor([&] { return Select(*list, receipt); }));
        Press(*list, QStringLiteral(u"审核"));
        ASSERT_EQ(Rows("select FStatus from POInStock where VKI='" + receipt + "'"), QStringList{"0"})
            << QStringList(boxes.begin(), boxes.end()).join(QStringLiteral(" | ")).toStdString();
        // Compared with the snapshot taken before the first audit. The inserted draft's status and
        // line count are in both snapshots.
        EXPECT_EQ(Snapshot(), before) << "unaudit " << round;
    }
}

// With approvals on, an order audited from its list passes its steps as in the
// bill window: the first "通过" leaves it under approval, the second audits it.
TEST_F(ListStatus, AnOrderAuditedFromItsListPassesItsApprovalSteps)
{
    // Approvals are switched on for this test only. The ApprovalsOff destructor switches them off
    // when the test's scope ends, including when an ASSERT returns early.
    ReviewedEnabled = true;
    struct ApprovalsOff {
        ~ApprovalsOff() { ReviewedEnabled = false; }
    } off;
    int dialogs = 0;
    // Answers every modal instead of a user. Message boxes are recorded and answered Yes or Ok.
    // The approval dialog is shown, its Button1 clicked, and its own result returned. The list's
    // FDialog gets Ok, and any other form gets Cancel.
    vk::ScopedModalHook pass([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return r.box->buttons == vk::MsgButtons::YesNo ? vk::ModalResult::Yes : vk::ModalResult::Ok;
        }
        auto *dialog = qobject_cast<TFReviewed *>(r.form);
        if (!dialog) // the list's query dialog
            return r.form && r.form->objectName() == QLatin1String("FDialog") ? vk::ModalResult::Ok
                                                                              : vk::ModalResult::Cancel;
        // Counts approval dialogs, so each press can be shown to open exactly one.
        ++dialogs;
        dialog->show();
        QTest::mouseClick(dialog->Button1, Qt::LeftButton);
        return dialog->modalResult();
    });
    TFChild *orders = List(QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    // The order starts as a draft with status 0.
    const QString status = "select FStatus from POOrder where VKI='" + OrderInUse + "'";
    ASSERT_EQ(Rows(status), QStringList{"0"});

    ASSERT_TRUE(Select(*orders, OrderInUse));
    Press(*orders, QStringLiteral(u"审核"));
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(Rows(status), QStringList{"5"});      // step 1 passed, step 2 open
    EXPECT_EQ(LogRows(QStringLiteral(u"审核")), 1); // each decision is logged, as in the bill window

    // The list reads itself again after the first step, so the second press acts on the order's
    // new status 5.
    ASSERT_TRUE(WaitFor([&] { return Select(*orders, OrderInUse); }));
    Press(*orders, QStringLiteral(u"审核"));
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(Rows(status), QStringList{"1"});
    // Two ReviewEntry rows with status 1 for the order, one per step passed. SrurceVKI is the
    // table's column name as it stands.
    EXPECT_EQ(Rows("select count(*) from ReviewEntry where SrurceVKI='" + OrderInUse + "' and FStatus=1"),
              QStringList{"2"});
    EXPECT_EQ(LogRows(QStringLiteral(u"审核")), 2);
}

TEST_F(ListStatus, RefusalsChangeNothingAndWriteNoLog)
{
    // The draft receipt of an item never received, audited: the stock would go below zero.
    TFChild *receipts = List(QStringLiteral(u"Zelvo0202 采购入库;标准单据"));
    ASSERT_NE(receipts, nullptr);
    TFChild *orders = List(QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    // The order is set to closed (3) before the snapshot, so its closed status is part of what
    // every refusal must leave untouched.
    Sql("DEMODATA", "UPDATE POOrder SET FStatus = 3 WHERE VKI = '" + CompletedOrder + "'");
    const QStringList before = Snapshot();
    // Each case gives the list, the bill's key, the button and the expected refusal. Every case
    // compares against the same snapshot, so a change made by one case would also fail every case
    // after it.
    struct Case {
        TFChild *list;
        QString key, button, refusal;
    } cases[] = {
        {orders, AuditedOrder, QStringLiteral(u"删除"), QStringLiteral(u"单据已经审核不能删除!")},
        {orders, OrderInUse, QStringLiteral(u"关闭"), QStringLiteral(u"本单未审核,不能关闭!")},
        {orders, CompletedOrder, QStringLiteral(u"审核"), QStringLiteral(u"本单已经关闭,不能反审!")},
        {orders, OrderInUse, QStringLiteral(u"删除"), QStringLiteral(u"本资料已被使用不能删除！")},
    };
    for (const Case &c : cases) {
        boxes.clear();
        ASSERT_TRUE(Select(*c.list, c.key)) << c.refusal.toStdString();
        Press(*c.list, c.button);
        EXPECT_TRUE(Saw(c.refusal)) << c.refusal.toStdString() << " saw "
                                    << (boxes.empty() ? std::string() : boxes.back().toStdString());
        EXPECT_EQ(Snapshot(), before) << c.refusal.toStdString();
    }
    // The order is set to completed (2) after the snapshot loop, so this last refusal is checked
    // only by its message and by the log counts below.
    Sql("DEMODATA", "UPDATE POOrder SET FStatus = 2 WHERE VKI = '" + CompletedOrder + "'");
    boxes.clear();
    ASSERT_TRUE(Select(*orders, CompletedOrder));
    Press(*orders, QStringLiteral(u"审核"));
    EXPECT_TRUE(Saw(QStringLiteral(u"本单已经完成,不能反审!")));
    // No row for any of the four rights, counting every press made in this test.
    for (const char *right : {"审核", "反审", "删除", "关闭"})
        EXPECT_EQ(LogRows(QString::fromUtf8(right)), 0) << right;
}

TEST_F(ListStatus, ALineHeldByAnotherUserStopsTheDelete)
{
    // U01's source pick holds a line of the order; the order itself has no lock row.
    Sql("DEMODATA", "DELETE FROM POInStockEntry WHERE FOrderInterID = '{90C192CF-D3AC-94AF-0F21-DDB66CAD4A26}'");
    // A lock row taken by U01 under the receipt module, on a key other than the order's own.
    Sql("DEMODATA", QStringLiteral("INSERT INTO VKILock(VKI, LockVKI, FUserID, FModuleID, LockTime) VALUES(NEWID(), "
                                   "'{A170B338-3926-3059-F28C-105D1FB17C23}', 'U01', 'Zelvo0202', getdate())"));
    TFChild *orders = List(QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    const QStringList before = Snapshot();
    ASSERT_TRUE(Select(*orders, OrderInUse));
    Press(*orders, QStringLiteral(u"删除"));
    // The lock message must be the only box, so no delete confirmation is shown before it.
    EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral(u"本单据被 U01 锁定不能 删除!")});
    EXPECT_EQ(Snapshot(), before);

    // A lock of the order itself, taken after the line's, is the one named.
    Sql("DEMODATA", "INSERT INTO VKILock(VKI, LockVKI, FUserID, FModuleID, LockTime) VALUES(NEWID(), '" + OrderInUse +
                        "', 'U02', 'Zelvo0201', getdate())");
    boxes.clear();
    ASSERT_TRUE(Select(*orders, OrderInUse));
    Press(*orders, QStringLiteral(u"删除"));
    // With both lock rows present, the message names U02, the lock taken on the order itself.
    EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral(u"本单据被 U02 锁定不能 删除!")});
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(ListStatus, CloseAndReopenAnOrderAndDeleteAnUnusedOne)
{
    TFChild *orders = List(QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    ASSERT_TRUE(Select(*orders, AuditedOrder));
    Press(*orders, QStringLiteral(u"关闭"));
    EXPECT_TRUE(Saw(QStringLiteral(u"是否关闭?")));
    // Closing an audited order sets its status to 3 and writes one close row.
    EXPECT_EQ(Rows("select FStatus from POOrder where VKI='" + AuditedOrder + "'"), QStringList{"3"});
    EXPECT_EQ(LogRows(QStringLiteral(u"关闭")), 1);
    // Waits until the list itself shows status 3. The next press of the same button reads that
    // status and offers to reopen instead of closing.
    ASSERT_TRUE(WaitFor([&] {
        return Select(*orders, AuditedOrder) && orders->Cds1.fieldByName(QStringLiteral("FStatus")).asInteger() == 3;
    }));
    Press(*orders, QStringLiteral(u"关闭"));
    EXPECT_TRUE(Saw(QStringLiteral(u"是否反关?")));
    // Reopening takes the order back to audited, status 1.
    EXPECT_EQ(Rows("select FStatus from POOrder where VKI='" + AuditedOrder + "'"), QStringList{"1"});

    // The receipt goes: the order is no longer in use and its lines and it go with one batch.
    Sql("DEMODATA", "DELETE FROM POInStockEntry WHERE FOrderInterID = '{90C192CF-D3AC-94AF-0F21-DDB66CAD4A26}'");
    ASSERT_TRUE(Select(*orders, OrderInUse));
    boxes.clear();
    Press(*orders, QStringLiteral(u"删除"));
    EXPECT_TRUE(Saw(QStringLiteral(u"是否删除Y/N?")));
    // Both the order and its lines are gone, and exactly one delete row is logged.
    EXPECT_EQ(Rows("select count(*) from POOrder where VKI='" + OrderInUse + "'"), QStringList{"0"});
    EXPECT_EQ(Rows("select count(*) from POOrderEntry where MASVKI='" + OrderInUse + "'"), QStringList{"0"});
    EXPECT_EQ(LogRows(QStringLiteral(u"删除")), 1);
}

TEST_F(ListStatus, ProcessStepsMoveTheSelectedAuditedOrdersOnly)
{
    // Every order has its integer number; the list shows a row per order line.
    Sql("DEMODATA", "UPDATE SOOrder SET FInterID = 100 + (SELECT COUNT(*) FROM SOOrder o WHERE o.VKI < SOOrder.VKI) "
                    "WHERE FInterID IS NULL");
    TFChild *orders = List(QStringLiteral(u"Zelvo0301 销售订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    QStringList keys;
    QList<int> rows;
    // The list has one row per order line. The loop keeps the first row of each of the first three
    // distinct orders, and rows holds those zero-based row numbers.
    for (int r = 0; r < orders->Cds1.recordCount() && keys.size() < 3; ++r) {
        orders->Cds1.setRecNo(r + 1);
        const QString key = orders->Cds1.fieldByName(QStringLiteral("VKI")).asString();
        if (!keys.contains(key))
            keys << key, rows << r;
    }
    ASSERT_EQ(keys.size(), 3);
    // The first and third orders become audited at step 2. The second stays a draft at step 2, so
    // it is the one the step must refuse.
    Sql("DEMODATA", "UPDATE SOOrder SET FStatus = 1, FProcess = 2 WHERE VKI IN ('" + keys[0] + "','" + keys[2] + "')");
    Sql("DEMODATA", "UPDATE SOOrder SET FStatus = 0, FProcess = 2 WHERE VKI = '" + keys[1] + "'");
    // The list shows the orders as they now stand: a step moves only from the one the user sees.
    orders->RequeryList();
    ASSERT_TRUE(WaitFor([&] {
        return orders->Cds1.active() && orders->Cds1.locate(QStringLiteral("VKI"), vk::Variant(keys[0])) &&
               orders->Cds1.fieldByName(QStringLiteral("FProcess")).asString() == QLatin1String("2");
    }));
    // Ctrl+click on the three rows.
    for (int r : rows) {
        // Column 1 of each kept row. Ctrl+click adds the row to the selection instead of replacing
        // it.
        const QRect cell = orders->DBGridEh1->visualRect(orders->DBGridEh1->model()->index(r, 1));
        QTest::mouseClick(orders->DBGridEh1->viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
    }
    QSet<int> selected;
    for (const QModelIndex &i : orders->DBGridEh1->selectionModel()->selectedIndexes())
        selected.insert(i.row());
    ASSERT_EQ(selected.size(), 3);
    boxes.clear();
    Press(*orders, QStringLiteral(u"下一工序"));
    // Exactly one refusal, for the draft. The two audited orders move from step 2 to step 3, and
    // each move writes one log row, which makes 2.
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), QStringLiteral(u"本单未审核,不能用此功能!")), 1);
    auto process = [&](const QString &key) { return Rows("select FProcess from SOOrder where VKI='" + key + "'"); };
    EXPECT_EQ(process(keys[0]), QStringList{"3"});
    EXPECT_EQ(process(keys[1]), QStringList{"2"});
    EXPECT_EQ(process(keys[2]), QStringList{"3"});
    EXPECT_EQ(LogRows(QStringLiteral(u"下一工序")), 2);
    // The list was read again; one row clicked is the one the step works on.
    ASSERT_TRUE(WaitFor([&] { return Select(*orders, keys[2]); }));
    Press(*orders, QStringLiteral(u"上一工序"));
    EXPECT_EQ(process(keys[0]), QStringList{"3"});
    EXPECT_EQ(process(keys[2]), QStringList{"2"});
}

TEST_F(ListStatus, DeliveryBeyondStockIsNotAuditedAndAnUnauditedOneDeletedGivesItsQuantitiesBack)
{
    // A draft of an item the warehouse never received.
    const QString item =
        Rows(
            QStringLiteral(
                "select top 1 FNumber from Item where FNumber not in (select FMaterialID from ICInventory where FStock='W02' "
                "and FQty > 0) order by FNumber"))
            .value(0);
    ASSERT_FALSE(item.isEmpty());
    // The refusal text must name this item.
    const QString itemName = Rows("select FName from Item where FNumber='" + item + "'").value(0);
    const QString draft = QStringLiteral("{6D1F0C2A-5B4E-4A3D-9C8B-7E6F5A4B3C21}");
    Sql("DEMODATA", "INSERT INTO SOOutStock (VKI, FBillNo, FDate, FCustomer, FStock, FStatus, FUser) VALUES ('" +
                        draft + "', 'XS-T1', GETDATE(), 'C001', 'W02', 0, N'系统管理员')");
    Sql("DEMODATA",
        "INSERT INTO SOOutStockEntry (VKI, MASVKI, FEntryID, FItem, FQty, FPrice, FAmount) VALUES (NEWID(), '" + draft +
            "', 1, '" + item + "', 5, 1, 5)");
    TFChild *deliveries = List(QStringLiteral(u"Zelvo0302 销售出库;标准单据"));
    ASSERT_NE(deliveries, nullptr);
    // Also takes the sales order lines' delivered quantities, so the refused audit is shown to
    // leave them alone as well.
    const QStringList before = Snapshot() + Rows("select VKI, FOutQty from SOOrderEntry order by VKI");
    ASSERT_TRUE(Select(*deliveries, draft));
    Press(*deliveries, QStringLiteral(u"审核"));
    // The refusal begins with its fixed text and a carriage return, and the item names follow.
    const auto refusal = std::find_if(boxes.begin(), boxes.end(), [](const QString &b) {
        return b.startsWith(QStringLiteral(u"本单据存在负库存不能审核\r"));
    });
    ASSERT_NE(refusal, boxes.end());
    EXPECT_TRUE(refusal->contains(itemName)) << refusal->toStdString();
    EXPECT_EQ(Snapshot() + Rows("select VKI, FOutQty from SOOrderEntry order by VKI"), before);
    EXPECT_EQ(Rows("select FStatus from SOOutStock where VKI='" + draft + "'"), QStringList{"0"});
    EXPECT_EQ(LogRows(QStringLiteral(u"审核")), 0);

    // A saved delivery took 可用数量 and its order lines' quantities: its delete gives them back.
    const QString delivery = QStringLiteral("{C9D22950-EB25-F8A1-FC2E-6A591CE3BC0C}");
    // Rows returns each row's columns joined by '|'. Section 0 is the item, section 1 the
    // quantity, and section 2 the order line's key.
    const QStringList lines = Rows("select FItem, FQty, FOrderInterID from SOOutStockEntry where MASVKI='" + delivery +
                                   "' order by FEntryID");
    ASSERT_FALSE(lines.isEmpty());
    auto useQty = [&](const QString &it) {
        return Rows("select ISNULL(SUM(FUseQty),0) from ICInventory where FStock='W02' and FMaterialID='" + it + "'")
            .value(0)
            .toDouble();
    };
    auto outQty = [&](const QString &line) {
        return Rows("select ISNULL(FOutQty,0) from SOOrderEntry where VKI='" + line + "'").value(0).toDouble();
    };
    // Values before the delete, one per delivery line, in FEntryID order.
    QList<double> use, out;
    for (const QString &l : lines) {
        use << useQty(l.section('|', 0, 0));
        out << outQty(l.section('|', 2, 2));
    }
    boxes.clear();
    ASSERT_TRUE(Select(*deliveries, delivery));
    Press(*deliveries, QStringLiteral(u"删除"));
    EXPECT_TRUE(Saw(QStringLiteral(u"是否删除Y/N?")));
    EXPECT_EQ(Rows("select count(*) from SOOutStockEntry where MASVKI='" + delivery + "'"), QStringList{"0"});
    EXPECT_EQ(Rows("select count(*) from SOOutStock where VKI='" + delivery + "'"), QStringList{"0"});
    // A line of 3 whose item showed 10 available and whose order line showed 7 delivered must
    // afterwards show 13 and 4.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const double qty = lines[i].section('|', 1, 1).toDouble();
        EXPECT_DOUBLE_EQ(useQty(lines[i].section('|', 0, 0)), use[i] + qty) << lines[i].toStdString();
        EXPECT_DOUBLE_EQ(outQty(lines[i].section('|', 2, 2)), out[i] - qty) << lines[i].toStdString();
    }
}

TEST_F(ListStatus, CloseWhoseBatchFailsChangesNothingAndShowsTheServersText)
{
    // The order's close rule names a column its lines do not have.
    Sql("DEMOSYS", "UPDATE TClassBill SET AfterSave = N'SetCloseQty(SetTableType:FCdss,SetField:FNoSuchQty,"
                   "CloseVE:FQty-FInQty,KCloseVE:0,KeyVKI:MASVKI);' WHERE FNumber = 'Zelvo0201'");
    TFChild *orders = List(QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    const QStringList before = Snapshot();
    ASSERT_TRUE(Select(*orders, AuditedOrder));
    Press(*orders, QStringLiteral(u"关闭"));
    // The confirmation comes first. At least one further box must follow, and the last one carries
    // the server's error text naming the column.
    ASSERT_TRUE(Saw(QStringLiteral(u"是否关闭?")));
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_TRUE(boxes.back().contains(QStringLiteral("FNoSuchQty"))) << boxes.back().toStdString();
    EXPECT_EQ(Snapshot(), before);
    // The failed batch leaves the order audited and logs no close.
    EXPECT_EQ(Rows("select FStatus from POOrder where VKI='" + AuditedOrder + "'"), QStringList{"1"});
    EXPECT_EQ(LogRows(QStringLiteral(u"关闭")), 0);
}

// The delete statement of each of a bill's tables, from the list's definition rows and the bill's
// link columns: values quoted through QuotedSql, numbers as numbers.
// The user orders the list by a title and filters it by another, then audits from the list: the
// list read again shows every bill in its own order, as its title shows no order or filter.
TEST_F(ListStatus, AListReadAgainAfterAnAuditDropsItsTitleOrderAndFilterFromTheRowsToo)
{
    TFChild *list = List(QStringLiteral(u"Zelvo0202 采购入库;标准单据"));
    ASSERT_NE(list, nullptr);
    // The grid and its title header are used directly to sort and filter the rows as a user would.
    vk::DataGrid &grid = *list->DBGridEh1;
    vk::GridHeader &header = *grid.titleHeader();
    // Finds a column's index by its field name, ignoring case, and returns -1 when the grid has no
    // such field.
    const auto columnOf = [&](const char *field) {
        const QList<vk::GridColumn> columns = grid.columns().all();
        for (int c = 0; c < columns.size(); ++c)
            if (columns[c].fieldName.compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
                return c;
        return -1;
    };
    // Walks the data set by recNo, moving its current record. It yields one key per row, so a bill
    // with several lines appears several times.
    const auto keysShown = [&] {
        QStringList keys;
        for (int r = 0; r < list->Cds1.recordCount(); ++r) {
            list->Cds1.setRecNo(r + 1);
            keys << list->Cds1.fieldByName(QStringLiteral("VKI")).asString();
        }
        return keys;
    };
    const int number = columnOf("FBillNo");
    ASSERT_GE(number, 0);
    // The list's own order, before any title sort or filter.
    const QStringList ownOrder = keysShown();
    // At least two rows are needed, so that a changed order could show at all.
    ASSERT_GT(ownOrder.size(), 1);
    const QString billNo = Rows("select FBillNo from POInStock where VKI='" + Receipt + "'").value(0);

    // Two clicks on the number's title order the rows down by it.
    const QPoint title = header.sectionViewportPosition(number) >= 0
                             ? QPoint(header.sectionViewportPosition(number) + 4, header.height() - 4)
                             : QPoint();
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, title);
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, title);
    ASSERT_EQ(header.sortColumn(), number);
    // The number's filter mark, then the receipt's number in its menu.
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, header.filterMarkRect(number).center());
    QMenu *menu = grid.titleFilterMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(WaitFor([&] { return menu->isVisible(); }));
    QAction *pick = nullptr;
    for (QAction *a : menu->actions())
        if (a->text() == billNo)
            pick = a;
    ASSERT_NE(pick, nullptr) << billNo.toStdString();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(pick).center());
    ASSERT_EQ(grid.titleFilter(number), billNo);
    // The filter keeps fewer rows than before, and every row kept shows the picked number.
    ASSERT_LT(grid.model()->rowCount(), ownOrder.size());
    for (int r = 0; r < grid.model()->rowCount(); ++r)
        ASSERT_EQ(grid.model()->index(r, number).data().toString(), billNo);

    ASSERT_TRUE(Select(*list, Receipt));
    Press(*list, QStringLiteral(u"审核"));
    EXPECT_EQ(Rows("select FStatus from POInStock where VKI='" + Receipt + "'"), QStringList{"1"});
    ASSERT_TRUE(WaitFor(
        [&] { return Select(*list, Receipt) && list->Cds1.fieldByName(QStringLiteral("FStatus")).asInteger() == 1; }));
    // No order or filter on the title, none on the rows: every bill, in the list's own order.
    EXPECT_EQ(header.sortColumn(), -1);
    EXPECT_EQ(grid.titleFilter(number), QString());
    EXPECT_EQ(keysShown().join(u' ').toStdString(), ownOrder.join(u' ').toStdString());
    EXPECT_EQ(grid.model()->rowCount(), ownOrder.size());
    // Each bill appears once after removing duplicates. Sorted, the keys must equal every receipt
    // in the table.
    QStringList bills = ownOrder;
    bills.removeDuplicates();
    bills.sort();
    EXPECT_EQ(bills, Rows(QStringLiteral("select VKI from POInStock order by VKI")));
    ExpectShownAsAnew(*list, "audited");
}

TEST(ListDeleteStatements, OnePerTableByKeyIndexFieldOrMasterValue)
{
    using vk::FieldType;
    // Definition rows of a list: table name, table type, the key field, and that field's data
    // type.
    vk::DataSet listDef;
    listDef.createDataSet({{"FTableName", FieldType::String, 40},
                           {"FTableType", FieldType::String, 20},
                           {"FFiled", FieldType::String, 40},
                           {"FDataType", FieldType::String, 20}});
    auto defRow = [&](const char *table, const char *type, const char *field, const char *dataType) {
        listDef.append();
        listDef.fieldByName("FTableName").setAsString(QString::fromLatin1(table));
        listDef.fieldByName("FTableType").setAsString(QString::fromLatin1(type));
        listDef.fieldByName("FFiled").setAsString(QString::fromLatin1(field));
        listDef.fieldByName("FDataType").setAsString(QString::fromLatin1(dataType));
        listDef.post();
    };
    defRow("Head", "FTableName", "VKI", "uniqueidentifier");
    defRow("Lines", "FCdss", "MASVKI", "uniqueidentifier");
    defRow("Sizes", "FCdss2", "FInterID", "Int");
    defRow("Notes", "FCdss3", "FBillNo", "String");
    // Link columns of the bill: the index field of each detail type, which data set is its master,
    // and the master field whose value the delete takes.
    vk::DataSet billDef;
    billDef.createDataSet({{"FCdssIndexField", FieldType::String, 40},
                           {"FCdss2IndexField", FieldType::String, 40},
                           {"FCdss2Master", FieldType::String, 20},
                           {"FCdss2MasterField", FieldType::String, 40},
                           {"FCdss3IndexField", FieldType::String, 40},
                           {"FCdss3Master", FieldType::String, 20},
                           {"FCdss3MasterField", FieldType::String, 40},
                           {"FCdssMasterField", FieldType::String, 40}});
    billDef.append();
    billDef.fieldByName("FCdssIndexField").setAsString("MASVKI;FEntryID");
    billDef.fieldByName("FCdss2IndexField").setAsString("FInterID;FEntryID");
    billDef.fieldByName("FCdss2Master").setAsString("Ds1");
    billDef.fieldByName("FCdss2MasterField").setAsString("FOrderInterID");
    billDef.fieldByName("FCdss3IndexField").setAsString("FBillNo");
    billDef.fieldByName("FCdss3Master").setAsString("Dss");
    billDef.fieldByName("FCdssMasterField").setAsString("FBillNo");
    billDef.post();
    // The one record whose fields the master-linked deletes read. FBillNo holds quotes, to show
    // how they are quoted.
    vk::DataSet row;
    row.createDataSet({{"FOrderInterID", FieldType::String, 20}, {"FBillNo", FieldType::String, 20}});
    row.append();
    row.fieldByName("FOrderInterID").setAsString("42");
    row.fieldByName("FBillNo").setAsString("A1' or '1'='1");
    row.post();

    // Two conditions: one by VKI, and one by number and integer key.
    const QString byVki = QStringLiteral(" VKI='{1}'");
    const QString byNumber = QStringLiteral(" FBillNo='A1' and FInterID=5");
    // By VKI, the head keeps the condition and a detail swaps VKI for its key field (MASVKI). Any
    // other condition is kept as given for the head. Sizes, an Int field, gets the row's
    // FOrderInterID bare (42). Notes, whose master is Dss, takes the first detail's master field
    // FBillNo, quoted with its quotes doubled. A table missing from the definition gives an empty
    // statement.
    struct Case {
        QString table, condition, statement;
    } cases[] = {
        {"Head", byVki, "delete from Head where VKI='{1}'"},
        {"Lines", byVki, "delete from Lines where MASVKI='{1}'"},
        {"Head", byNumber, "delete from Head where FBillNo='A1' and FInterID=5"},
        // Not by VKI: the master field's value of the row, a number bare.
        {"Sizes", byNumber, "delete from Sizes where FInterID = 42"},
        // "Dss" names the first detail's master field; a text quoted with its quotes doubled.
        {"Notes", byNumber, "delete from Notes where FBillNo = 'A1'' or ''1''=''1'"},
        {"Other", byVki, ""},
    };
    // Each case is run through BillTableDelete with both definitions and the row, and is reported
    // by its table name when it fails.
    for (const Case &c : cases)
        EXPECT_EQ(BillTableDelete(c.table, c.condition, listDef, billDef, row), c.statement) << c.table.toStdString();
}

} // namespace
