// Two clerks on one document, each at a desktop of its own: each opens the receipts from its list,
// fills them through the window's toolbar and pickers, and the database is read afterwards for
// what the company sees: the order lines' received and open quantities, the stock, the receipts.
#include "TwoDesktopFixture.h"
#include "ReceiptPickRoad.h"

#include "bills/UBill.h"
#include "connection/LoginContext.h"
#include "connection/UnitTCPClient.h"
#include "dataset/Field.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "grid/RowHeader.h"
#include "grid/editors/ChoiceEditors.h"
#include "rules/LockThread.h"
#include "rules/StatusBatch.h"
#include "runtime/ReviewSwitch.h"
#include "shell/UMain.h"
#include "support/ActiveWindow.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <ostream>
#include <utility>

namespace two_desktop_bills {

using namespace receipt_pick_road;

const QString ReceiptList = QStringLiteral(u"Zelvo0202 采购入库;标准单据");
const QString OrderList = QStringLiteral(u"Zelvo0201 采购订单;标准单据");
// The first line of an audited order that no receipt took from yet.
const QString OpenOrderLine = QStringLiteral(
    "SELECT TOP 1 e.VKI FROM POOrderEntry e INNER JOIN POOrder h ON h.VKI = e.MASVKI WHERE h.FStatus = 1 AND NOT "
    "EXISTS (SELECT 1 FROM POInStockEntry r WHERE r.FOrderInterID = e.VKI) ORDER BY h.FBillNo, e.FEntryID");

// A company that audits without approval steps, while it lives.
struct ApprovalsOff {
    bool was = std::exchange(ReviewedEnabled, false);
    ~ApprovalsOff() { ReviewedEnabled = was; }
};

class TwoDesktopBills : public TwoDesktopServer {
protected:
    QString Var(const QString &sql)
    {
        appserver::tsql::Session session(server->DataDir(), QStringLiteral("DEMODATA"));
        const auto result = session.execute(sql, QStringLiteral("DEMODATA"));
        if (!result.ok || result.resultSets.empty() || result.resultSets.front().rows.empty())
            return result.ok ? QString() : QStringLiteral("error: ") + result.error.message;
        return result.resultSets.front().rows.front().front().toString();
    }
    double Number(const QString &sql) { return Var(sql).toDouble(); }
    QString SaidSince(std::size_t from) const
    {
        QStringList said;
        for (auto i = boxes.begin() + from; i != boxes.end(); ++i)
            said << *i;
        return said.join(QStringLiteral(" | "));
    }
    bool SaidSince(std::size_t from, const QString &part) const
    {
        return std::any_of(boxes.begin() + from, boxes.end(), [&](const QString &box) { return box.contains(part); });
    }

    // The grid row of a line by its key, or -1.
    static int RowOf(vk::DataGrid &grid, const QString &key)
    {
        vk::DataSet &lines = *grid.dataSet();
        const int vki = lines.fieldByName(QStringLiteral("VKI")).index();
        for (int i = 0; i < lines.recordCount(); ++i)
            if (lines.valueAt(lines.rowAt(i), vki).toString().compare(key, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    // Clicks the field's cell of the line, the grid in focus first; false when the line is not shown.
    static bool ClickLine(vk::DataGrid &grid, const QString &key, const char *field)
    {
        const int row = RowOf(grid, key);
        grid.setFocus();
        if (row < 0 || !WaitFor([&] { return grid.hasFocus(); }))
            return false;
        const QModelIndex cell = grid.model()->index(row, grid.columns().indexOfField(QLatin1String(field)));
        static_cast<QAbstractItemView &>(grid).scrollTo(cell);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(cell).center());
        QCoreApplication::processEvents();
        return true;
    }

    // Types the quantity into the line's cell, leaves it by Tab and presses 保存.
    static void TypeQtyAndSave(TFBILL &bill, const QString &key, const char *qty)
    {
        bill.activateWindow();
        ASSERT_TRUE(WaitForActiveWindow(&bill));
        ASSERT_TRUE(ClickLine(*bill.FCdss, key, "FQty"));
        for (const char *k = qty; *k; ++k)
            QTest::keyClick(QApplication::focusWidget(), *k);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        Click(bill, "ActSave");
    }
};

// Both clerks receive the whole open quantity of one order line: B's picker shows the line while A
// picks it, saves and audits its receipt and closes the window (its lock on the line goes with
// it); B then ticks the line the picker still shows, saves and audits. The order line is
// received once: B's save is refused and B is told, nothing of B's receipt is stored, and the
// stock holds A's receipt alone.
TEST_F(TwoDesktopBills, TwoReceiptsPickedFromOneOrderLineReceiveItOnce)
{
    const QString line = Var(OpenOrderLine);
    ASSERT_FALSE(line.isEmpty());
    const auto lineSql = [&](const char *what) {
        return QStringLiteral("SELECT %1 FROM POOrderEntry WHERE VKI = '%2'").arg(QLatin1String(what), line);
    };
    const QString supplier = Var(QStringLiteral("SELECT h.FSupplier FROM POOrder h INNER JOIN POOrderEntry e ON "
                                                "e.MASVKI = h.VKI WHERE e.VKI = '%1'")
                                     .arg(line));
    const QString item = Var(lineSql("FItem"));
    const double ordered = Number(lineSql("FQty"));
    ASSERT_GT(ordered, 0);
    const auto stock = [&] {
        return Number(
            QStringLiteral("SELECT ISNULL(SUM(FQty),0) FROM ICInventory WHERE FStock='W01' AND FMaterialID='%1'")
                .arg(item));
    };
    const double stockBefore = stock();
    TFChild *listA = List(*mainA, ReceiptList);
    TFChild *listB = List(*mainB, ReceiptList);
    ASSERT_NE(listA, nullptr);
    ASSERT_NE(listB, nullptr);

    int bills = 0, pickers = 0;
    bool aTook = false, bTook = false, aAudited = false;
    onBill = [&](TFBILL &bill) {
        const bool isB = ++bills == 1;
        PickFromOrders(bill, supplier, isB ? QStringLiteral("DN-B") : QStringLiteral("DN-A"));
        Click(bill, "ActSave");
        Click(bill, "ActA");
        if (!isB)
            aAudited = bill.Cds1().fieldByName(QStringLiteral("FStatus")).asInteger() == 1;
        const QPointer<TFBILL> alive(&bill);
        if (alive && alive->isVisible())
            Click(*alive, "ActClose");
    };
    onPicker = [&](TFChild &picker) {
        if (++pickers == 1) {
            // B's picker shows the line; A receives it meanwhile.
            Press(*listA, QStringLiteral(u"添加"));
            ASSERT_TRUE(WaitFor([&] {
                return Var(QStringLiteral("SELECT COUNT(*) FROM VKILock WHERE LockVKI = '%1'").arg(line)) == "0";
            }));
            bTook = Tick(picker, line);
        } else {
            aTook = Tick(picker, line);
        }
    };
    boxes.clear();
    Press(*listB, QStringLiteral(u"添加"));
    onBill = nullptr;
    onPicker = nullptr;

    const std::string said = SaidSince(0).toStdString();
    ASSERT_EQ(bills, 2) << said;
    ASSERT_TRUE(aTook) << said;
    ASSERT_TRUE(bTook) << said;
    ASSERT_TRUE(aAudited) << said;
    EXPECT_EQ(Var(QStringLiteral("SELECT COUNT(*) FROM POInStock WHERE FDeliveryNo = 'DN-A' AND FStatus = 1")), "1");
    EXPECT_EQ(Var(QStringLiteral("SELECT COUNT(*) FROM POInStock WHERE FDeliveryNo = 'DN-B'")), "0") << said;
    EXPECT_EQ(Var(QStringLiteral("SELECT COUNT(*) FROM POInStockEntry WHERE FOrderInterID = '%1'").arg(line)), "1");
    EXPECT_EQ(Number(lineSql("FInQty")), ordered);
    EXPECT_EQ(Number(lineSql("FNoInQty")), 0);
    EXPECT_EQ(stock(), stockBefore + ordered);
    EXPECT_TRUE(SaidSince(0, QStringLiteral(u"本单据不能添加\r入库数量超过订单数量！"))) << said;
}

// A unaudits an audited order from its list while B makes a receipt of one of its lines, picked as
// the order was still audited. An order receipts took from is not unaudited, and a picked line is
// taken only from an audited order: whichever batch comes second is refused and its desktop told.
struct UnauditRace {
    const char *name;
    bool receiptFirst;    // B saves while A's question is on screen; else A's unaudit is done while B's picker shows
    bool deleted = false; // A also deletes the unaudited order while B's picker shows its line
};

void PrintTo(const UnauditRace &c, std::ostream *os)
{
    *os << c.name;
}

const UnauditRace UnauditRaces[] = {{"ReceiptSavedAtTheUnauditsQuestion", true},
                                    {"OrderUnauditedWhileThePickerShowsItsLine", false},
                                    {"OrderUnauditedAndDeletedWhileThePickerShowsItsLine", false, true}};

class OrderUnaudit : public TwoDesktopBills, public ::testing::WithParamInterface<UnauditRace> {};

TEST_P(OrderUnaudit, TheSecondBatchIsRefusedAndTheOrderMatchesItsReceipts)
{
    const UnauditRace &c = GetParam();
    const QString line = Var(OpenOrderLine);
    ASSERT_FALSE(line.isEmpty());
    const QString order = Var(QStringLiteral("SELECT MASVKI FROM POOrderEntry WHERE VKI = '%1'").arg(line));
    const QString supplier = Var(QStringLiteral("SELECT FSupplier FROM POOrder WHERE VKI = '%1'").arg(order));
    const double ordered = Number(QStringLiteral("SELECT FQty FROM POOrderEntry WHERE VKI = '%1'").arg(line));
    ASSERT_EQ(Number(QStringLiteral("SELECT SUM(FInQty) FROM POOrderEntry WHERE MASVKI = '%1'").arg(order)), 0);
    TFChild *orders = List(*mainA, OrderList);
    TFChild *receipts = List(*mainB, ReceiptList);
    ASSERT_NE(orders, nullptr);
    ASSERT_NE(receipts, nullptr);
    ASSERT_TRUE(Select(*orders, order));
    // A company that audits its orders without approval steps (set once the desktops have read theirs).
    const ApprovalsOff off;

    bool picked = false, raced = false;
    std::size_t fromSecond = 0;
    onBill = [&](TFBILL &bill) {
        PickFromOrders(bill, supplier, QStringLiteral("DN-B"));
        Click(bill, "ActSave");
        const QPointer<TFBILL> alive(&bill);
        if (alive && alive->isVisible())
            Click(*alive, "ActClose");
    };
    onPicker = [&](TFChild &picker) {
        if (!c.receiptFirst && !raced) {
            raced = true;
            Press(*orders, QStringLiteral(u"审核"));
            if (c.deleted)
                Press(*orders, QStringLiteral(u"删除"));
            fromSecond = boxes.size();
        }
        picked = Tick(picker, line);
    };
    onQuestion = [&](const QString &text) {
        if (!c.receiptFirst || raced || text != QStringLiteral(u"是否反审?"))
            return;
        raced = true;
        Press(*receipts, QStringLiteral(u"添加"));
        fromSecond = boxes.size();
    };
    boxes.clear();
    Press(c.receiptFirst ? *orders : *receipts, c.receiptFirst ? QStringLiteral(u"审核") : QStringLiteral(u"添加"));
    onQuestion = nullptr;
    onBill = nullptr;
    onPicker = nullptr;

    const std::string said = SaidSince(0).toStdString();
    ASSERT_TRUE(raced) << said;
    ASSERT_TRUE(picked) << said;
    EXPECT_TRUE(SaidSince(fromSecond, c.receiptFirst ? QStringLiteral(u"提交反审不成功！")
                                                     : QStringLiteral(u"本单据不能添加\r订单未审核,不能入库！")))
        << SaidSince(fromSecond).toStdString();
    EXPECT_EQ(Var(QStringLiteral("SELECT FStatus FROM POOrder WHERE VKI = '%1'").arg(order)), c.deleted        ? ""
                                                                                              : c.receiptFirst ? "1"
                                                                                                               : "0")
        << said;
    EXPECT_EQ(Var(QStringLiteral("SELECT COUNT(*) FROM POInStock WHERE FDeliveryNo = 'DN-B'")),
              c.receiptFirst ? "1" : "0")
        << said;
    EXPECT_EQ(Number(QStringLiteral("SELECT FInQty FROM POOrderEntry WHERE VKI = '%1'").arg(line)),
              c.receiptFirst ? ordered : 0);
}

INSTANTIATE_TEST_SUITE_P(Races, OrderUnaudit, ::testing::ValuesIn(UnauditRaces),
                         [](const ::testing::TestParamInfo<UnauditRace> &info) {
                             return std::string(info.param.name);
                         });

// A unaudits a 销售订单 from its list; while its "是否反审?" is on screen B audits the 销售出库 draft the
// order's audit made. A delivery audited from the order holds it: A's answer is refused and A told,
// the order stays audited with its audited draft, and the stock holds the draft's delivery once.
TEST_F(TwoDesktopBills, ADraftAuditedAtTheOrdersUnauditQuestionKeepsTheOrderAudited)
{
    const QString order = QStringLiteral("{E2015522-40CB-ACD0-249A-45845DBE3023}"); // unaudited, nothing delivered
    const QString draftSql = QStringLiteral("SELECT VKI FROM SOOutStock WHERE FSrurceVKI = '%1'").arg(order);
    const QString orderStatus = QStringLiteral("SELECT FStatus FROM SOOrder WHERE VKI = '%1'").arg(order);
    const auto stock = [&] {
        return Number(QStringLiteral("SELECT ISNULL(SUM(FQty),0) FROM ICInventory WHERE FStock = 'W02' AND "
                                     "FMaterialID IN (SELECT FItem FROM SOOrderEntry WHERE MASVKI = '%1')")
                          .arg(order));
    };
    const double ordered = Number(QStringLiteral("SELECT SUM(FQty) FROM SOOrderEntry WHERE MASVKI = '%1'").arg(order));
    ASSERT_GT(ordered, 0);
    ASSERT_EQ(Var(orderStatus), "0");
    TFChild *orders = List(*mainA, QStringLiteral(u"Zelvo0301 销售订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    const ApprovalsOff off;
    ASSERT_TRUE(Select(*orders, order));
    boxes.clear();
    Press(*orders, QStringLiteral(u"审核"));
    ASSERT_EQ(Var(orderStatus), "1") << SaidSince(0).toStdString();
    const QString draft = Var(draftSql);
    ASSERT_FALSE(draft.isEmpty());
    // The draft's lines issue without cost layers (as a company without them would): B's audit
    // needs nothing else.
    Var(QStringLiteral("UPDATE SOOutStockEntry SET FLayer = NULL WHERE MASVKI = '%1'").arg(draft));
    const double stockBefore = stock();
    TFChild *deliveries = List(*mainB, QStringLiteral(u"Zelvo0302 销售出库;标准单据"));
    ASSERT_NE(deliveries, nullptr);
    ASSERT_TRUE(Select(*deliveries, draft));

    const QString draftStatus = QStringLiteral("SELECT FStatus FROM SOOutStock WHERE VKI = '%1'").arg(draft);
    bool raced = false, bAudited = false;
    std::size_t fromA = 0;
    onQuestion = [&](const QString &text) {
        if (raced || text != QStringLiteral(u"是否反审?"))
            return;
        raced = true;
        Press(*deliveries, QStringLiteral(u"审核"));
        bAudited = Var(draftStatus) == "1";
        fromA = boxes.size();
    };
    ASSERT_TRUE(Select(*orders, order));
    boxes.clear();
    Press(*orders, QStringLiteral(u"审核"));
    onQuestion = nullptr;

    const std::string said = SaidSince(0).toStdString();
    ASSERT_TRUE(raced) << said;
    ASSERT_TRUE(bAudited) << said;
    EXPECT_TRUE(SaidSince(fromA, QStringLiteral(u"提交反审不成功！"))) << SaidSince(fromA).toStdString();
    EXPECT_EQ(Var(orderStatus), "1") << said;
    EXPECT_EQ(Var(QStringLiteral("SELECT COUNT(*) FROM SOOutStock WHERE FSrurceVKI = '%1'").arg(order)), "1");
    EXPECT_EQ(Var(draftStatus), "1");
    EXPECT_EQ(Number(QStringLiteral("SELECT SUM(FQty) FROM SOOutStockEntry WHERE MASVKI = '%1'").arg(draft)), ordered);
    EXPECT_EQ(stock(), stockBefore - ordered);
}

// The demo's unaudited 采购订单 whose I0020 line (26 ordered) has 10 on an unaudited receipt typed in
// by the line's key, not picked from it.
const QString TakenOrder = QStringLiteral("{1738F7D9-3D9C-1724-11E2-0B8F6B0D549B}");
const QString TakenLine = QStringLiteral("{90C192CF-D3AC-94AF-0F21-DDB66CAD4A26}");
const QString TakingReceipt = QStringLiteral("{3C4B1E27-8D1A-4F0B-9E52-6A7D0C1B2E31}");
const QString TakingLine = QStringLiteral("{7E2D5A10-4B3C-4C21-8F6E-1D9A2B3C4D51}");

struct LowerRace {
    const char *name;
    bool receiptFirst; // B's receipt is saved before A's order; else after it
};

void PrintTo(const LowerRace &c, std::ostream *os)
{
    *os << c.name;
}

const LowerRace LowerRaces[] = {{"ReceiptRaisedWhileTheOrderIsOpen", true}, {"ReceiptRaisedAfterTheOrderSaved", false}};

class OrderLoweredMeanwhile : public TwoDesktopBills, public ::testing::WithParamInterface<LowerRace> {};

// A has the order open by 修改 and lowers the line to 12, above the 10 its window shows received;
// B raises the receipt's line to 20 by 修改. An order line never stores less than was received:
// whichever save comes second is refused and its desktop told; the stock stays, the receipt
// being unaudited.
TEST_P(OrderLoweredMeanwhile, TheSecondSaveIsRefusedAndTheLineKeepsWhatWasReceived)
{
    const LowerRace &c = GetParam();
    const auto line = [&](const char *what) {
        return Number(
            QStringLiteral("SELECT %1 FROM POOrderEntry WHERE VKI = '%2'").arg(QLatin1String(what), TakenLine));
    };
    const QString receiptLine = QStringLiteral("SELECT FQty FROM POInStockEntry WHERE VKI = '%1'").arg(TakingLine);
    const QString stock = QStringLiteral("SELECT ISNULL(SUM(FQty),0) FROM ICInventory WHERE FMaterialID = 'I0020'");
    ASSERT_EQ(line("FQty"), 26);
    ASSERT_EQ(line("FInQty"), 10);
    ASSERT_EQ(Var(QStringLiteral("SELECT FStatus FROM POOrder WHERE VKI = '%1'").arg(TakenOrder)), "0");
    const double stockBefore = Number(stock);
    TFChild *orders = List(*mainA, OrderList);
    TFChild *receipts = List(*mainB, ReceiptList);
    ASSERT_NE(orders, nullptr);
    ASSERT_NE(receipts, nullptr);
    ASSERT_TRUE(Select(*orders, TakenOrder));
    ASSERT_TRUE(Select(*receipts, TakingReceipt));

    int bills = 0;
    bool typed[2] = {false, false};
    std::size_t fromSecond = 0;
    onBill = [&](TFBILL &bill) {
        bill.show();
        const QPointer<TFBILL> alive(&bill);
        if (++bills == 2) {
            TypeQtyAndSave(bill, TakingLine, "20"); // B's receipt
            typed[1] = true;
        } else {
            if (c.receiptFirst)
                Press(*receipts, QStringLiteral(u"修改"));
            fromSecond = boxes.size();
            ASSERT_TRUE(alive);
            TypeQtyAndSave(*alive, TakenLine, "12"); // A's order
            typed[0] = true;
            if (!c.receiptFirst) {
                fromSecond = boxes.size();
                Press(*receipts, QStringLiteral(u"修改"));
            }
        }
        if (alive && alive->isVisible())
            Click(*alive, "ActClose");
    };
    boxes.clear();
    Press(*orders, QStringLiteral(u"修改"));
    onBill = nullptr;

    const std::string said = SaidSince(0).toStdString();
    ASSERT_TRUE(typed[0] && typed[1]) << said;
    EXPECT_TRUE(SaidSince(fromSecond, c.receiptFirst
                                          ? QStringLiteral(u"本单据不能修改\r本单据存在超过任务的数量\r不能修改")
                                          : QStringLiteral(u"本单据不能修改\r入库数量超过订单数量！")))
        << SaidSince(fromSecond).toStdString();
    EXPECT_EQ(line("FQty"), c.receiptFirst ? 26 : 12) << said;
    EXPECT_EQ(line("FInQty"), c.receiptFirst ? 20 : 10) << said;
    EXPECT_EQ(Number(receiptLine), c.receiptFirst ? 20 : 10) << said;
    EXPECT_GE(line("FQty"), line("FInQty"));
    EXPECT_EQ(Number(stock), stockBefore);
}

INSTANTIATE_TEST_SUITE_P(Races, OrderLoweredMeanwhile, ::testing::ValuesIn(LowerRaces),
                         [](const ::testing::TestParamInfo<LowerRace> &info) { return std::string(info.param.name); });

// The demo's unaudited 采购入库 of five lines into 原料仓, each from an order line.
const QString Receipt = QStringLiteral("{E01F5057-CA02-135E-92B1-D3F28EDE0D7A}");
const QString LineX = QStringLiteral("{98289FCD-59A5-4A7B-B1FE-E08F57124242}"); // I0088, 35

struct DropCase {
    const char *name;
    bool wholeBill;    // A deletes the receipt from its list; else line X in its window, then saves
    bool typesIntoX;   // B types into line X; else into another line
    const char *press; // B's toolbar button then
    bool bTold;        // B is told its save failed and stores nothing
    int linesAfter;    // the receipt's stored lines afterwards
    int statusAfter;   // -1: the receipt is gone
};

void PrintTo(const DropCase &c, std::ostream *os)
{
    *os << c.name;
}

const DropCase DropCases[] = {
    {"BillDeletedThenSaved", true, true, "ActSave", true, 0, -1},
    {"BillDeletedThenAudited", true, true, "ActA", true, 0, -1},
    {"LineDeletedThenThatLineSaved", false, true, "ActSave", true, 4, 0},
    // A's save changed the receipt's total: B's, made on the total with line X, is refused.
    {"LineDeletedThenAnotherLineSaved", false, false, "ActSave", true, 4, 0},
    {"LineDeletedThenAnotherLineAudited", false, false, "ActA", true, 4, 0},
};

class DroppedMeanwhile : public TwoDesktopBills, public ::testing::WithParamInterface<DropCase> {};

// B has the receipt open by 修改 when A deletes it (or deletes line X and saves); B then types a
// quantity into a line, leaves the cell by Tab and presses 保存 or 审核. Nothing A removed comes
// back, nothing is half written: the order lines' received quantities are those of the stored
// receipt lines, each stored line has its cost layer and no layer is left without its line, and
// the stock holds what an audited receipt's lines bring in.
TEST_P(DroppedMeanwhile, NothingComesBackAndTheFiguresFollowTheStoredLines)
{
    const DropCase &c = GetParam();
    const QString lineY = Var(QStringLiteral("SELECT TOP 1 VKI FROM POInStockEntry WHERE MASVKI = '%1' AND VKI <> "
                                             "'%2' ORDER BY FEntryID")
                                  .arg(Receipt, LineX));
    ASSERT_FALSE(lineY.isEmpty());
    const QString typedLine = c.typesIntoX ? LineX : lineY;
    const double qtyY = Number(QStringLiteral("SELECT FQty FROM POInStockEntry WHERE VKI = '%1'").arg(lineY));
    ASSERT_NE(qtyY, 11);
    const QString receivedAsStored = QStringLiteral(
        "SELECT COUNT(*) FROM POOrderEntry o WHERE o.FInQty <> ISNULL((SELECT SUM(e.FQty) FROM POInStockEntry e "
        "WHERE e.FOrderInterID = o.VKI), 0)");
    ASSERT_EQ(Var(receivedAsStored), "0");
    ASSERT_EQ(Var(QStringLiteral("SELECT COUNT(*) FROM POInStockEntry WHERE MASVKI = '%1'").arg(Receipt)), "5");
    TFChild *listA = List(*mainA, ReceiptList);
    TFChild *listB = List(*mainB, ReceiptList);
    ASSERT_NE(listA, nullptr);
    ASSERT_NE(listB, nullptr);
    ASSERT_TRUE(Select(*listB, Receipt));

    int bills = 0;
    std::size_t fromB = 0;
    bool aDone = false, bTyped = false;
    onBill = [&](TFBILL &bill) {
        bill.show();
        bill.activateWindow();
        ASSERT_TRUE(WaitForActiveWindow(&bill));
        const QPointer<TFBILL> alive(&bill);
        if (++bills == 2) {
            // A's window: line X deleted by the toolbar and the receipt saved.
            ASSERT_TRUE(ClickLine(*bill.FCdss, LineX, "FQty"));
            Click(bill, "ActRowDel");
            ASSERT_EQ(RowOf(*bill.FCdss, LineX), -1);
            Click(bill, "ActSave");
            aDone = Var(QStringLiteral("SELECT COUNT(*) FROM POInStockEntry WHERE VKI = '%1'").arg(LineX)) == "0";
        } else {
            // B's window: A acts meanwhile, then B types and presses.
            ASSERT_TRUE(Select(*listA, Receipt));
            if (c.wholeBill) {
                Press(*listA, QStringLiteral(u"删除"));
                aDone = Var(QStringLiteral("SELECT COUNT(*) FROM POInStock WHERE VKI = '%1'").arg(Receipt)) == "0";
            } else {
                Press(*listA, QStringLiteral(u"修改"));
            }
            ASSERT_TRUE(alive);
            alive->activateWindow();
            ASSERT_TRUE(WaitForActiveWindow(alive.data()));
            fromB = boxes.size();
            ASSERT_TRUE(ClickLine(*alive->FCdss, typedLine, "FQty"));
            for (const char key : {'1', '1'}) // each key to the widget in focus: the first opens the editor
                QTest::keyClick(QApplication::focusWidget(), key);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            bTyped = true;
            Click(*alive, c.press);
        }
        if (alive && alive->isVisible())
            Click(*alive, "ActClose");
    };
    boxes.clear();
    Press(*listB, QStringLiteral(u"修改"));
    onBill = nullptr;

    const std::string said = SaidSince(0).toStdString();
    ASSERT_TRUE(aDone) << said;
    ASSERT_TRUE(bTyped) << said;
    // A deleted bill fails B's status guard; a deleted line B changed fails the write of that line,
    // and a total A's save changed the write of B's.
    EXPECT_EQ(SaidSince(fromB, c.wholeBill ? BillChangedMeanwhile : QStringLiteral(u"本单据不能修改")), c.bTold)
        << SaidSince(fromB).toStdString();
    EXPECT_EQ(Var(QStringLiteral("SELECT ISNULL((SELECT FStatus FROM POInStock WHERE VKI = '%1'), -1)").arg(Receipt)),
              QString::number(c.statusAfter));
    EXPECT_EQ(Var(QStringLiteral("SELECT COUNT(*) FROM POInStockEntry WHERE MASVKI = '%1'").arg(Receipt)),
              QString::number(c.linesAfter));
    EXPECT_EQ(Var(QStringLiteral("SELECT COUNT(*) FROM POInStockEntry WHERE VKI = '%1'").arg(LineX)), "0");
    if (!c.wholeBill) {
        EXPECT_EQ(Number(QStringLiteral("SELECT FQty FROM POInStockEntry WHERE VKI = '%1'").arg(lineY)),
                  c.bTold ? qtyY : 11);
        EXPECT_EQ(Number(QStringLiteral("SELECT FAllAmount FROM POInStock WHERE VKI = '%1'").arg(Receipt)),
                  Number(QStringLiteral("SELECT SUM(FAmount) FROM POInStockEntry WHERE MASVKI = '%1'").arg(Receipt)))
            << said;
    }
    EXPECT_EQ(Var(receivedAsStored), "0");
    // Each stored line has its layer with its quantity; no layer is left of a line that went.
    EXPECT_EQ(Var(QStringLiteral("SELECT COUNT(*) FROM POInStockEntry e WHERE e.MASVKI = '%1' AND NOT EXISTS "
                                 "(SELECT 1 FROM FIFOLayer l WHERE l.VKI = e.VKI AND l.FQty = e.FQty)")
                      .arg(Receipt)),
              "0");
    EXPECT_EQ(Var(QStringLiteral("SELECT COUNT(*) FROM FIFOLayer l WHERE l.FBillVKI = '%1' AND NOT EXISTS "
                                 "(SELECT 1 FROM POInStockEntry e WHERE e.VKI = l.VKI)")
                      .arg(Receipt)),
              "0");
    // 原料仓 held none of the receipt's items: it holds what the audited receipt brought in, or nothing.
    EXPECT_EQ(
        Var(QStringLiteral("SELECT COUNT(*) FROM (SELECT e.FItem, SUM(e.FQty) AS FQty FROM POInStockEntry e "
                           "WHERE e.MASVKI = '%1' GROUP BY e.FItem) r WHERE r.FQty * %2 <> ISNULL((SELECT "
                           "SUM(i.FQty) FROM ICInventory i WHERE i.FStock = 'W01' AND i.FMaterialID = r.FItem), 0)")
                .arg(Receipt)
                .arg(c.statusAfter == 1 ? 1 : 0)),
        "0");
    EXPECT_EQ(Number(QStringLiteral("SELECT ISNULL(SUM(FQty),0) FROM ICInventory WHERE FStock = 'W01' AND "
                                    "FMaterialID = 'I0088'")),
              0);
}

INSTANTIATE_TEST_SUITE_P(Cases, DroppedMeanwhile, ::testing::ValuesIn(DropCases),
                         [](const ::testing::TestParamInfo<DropCase> &info) { return std::string(info.param.name); });

// A and B have one unaudited order open by 修改; B types a quantity into line 3, leaves it by Tab
// and saves; A, whose window still shows line 3 as it was, then types into line 2 and saves. The
// order's total is the sum of its stored lines, and no typed quantity is lost without its clerk
// being told.
TEST_F(TwoDesktopBills, TwoClerksChangingOneOrderKeepItsTotalAndTheirLines)
{
    const QString line2 = QStringLiteral("{A170B338-3926-3059-F28C-105D1FB17C23}"); // I0010, 35 at 10.28
    const QString line3 = QStringLiteral("{0FD630F1-F29D-0DA9-953F-48F1A09F76B5}"); // I0075, 4 at 82.05
    const QString total = QStringLiteral("SELECT FAllAmount FROM POOrder WHERE VKI = '%1'").arg(TakenOrder);
    const QString linesSum =
        QStringLiteral("SELECT SUM(FAmount) FROM POOrderEntry WHERE MASVKI = '%1'").arg(TakenOrder);
    const auto qty = [&](const QString &line) {
        return Number(QStringLiteral("SELECT FQty FROM POOrderEntry WHERE VKI = '%1'").arg(line));
    };
    ASSERT_EQ(Number(total), Number(linesSum));
    TFChild *ordersA = List(*mainA, OrderList);
    TFChild *ordersB = List(*mainB, OrderList);
    ASSERT_NE(ordersA, nullptr);
    ASSERT_NE(ordersB, nullptr);
    ASSERT_TRUE(Select(*ordersA, TakenOrder));
    ASSERT_TRUE(Select(*ordersB, TakenOrder));

    int bills = 0;
    std::size_t fromA = 0;
    bool bSaved = false, aPressed = false;
    onBill = [&](TFBILL &bill) {
        bill.show();
        const QPointer<TFBILL> alive(&bill);
        if (++bills == 2) {
            TypeQtyAndSave(bill, line3, "9"); // B
            bSaved = qty(line3) == 9;
        } else {
            Press(*ordersB, QStringLiteral(u"修改"));
            ASSERT_TRUE(alive);
            fromA = boxes.size();
            TypeQtyAndSave(*alive, line2, "40"); // A
            aPressed = true;
        }
        if (alive && alive->isVisible())
            Click(*alive, "ActClose");
    };
    boxes.clear();
    Press(*ordersA, QStringLiteral(u"修改"));
    onBill = nullptr;

    const std::string said = SaidSince(0).toStdString();
    ASSERT_TRUE(bSaved && aPressed) << said;
    EXPECT_EQ(Number(total), Number(linesSum)) << said;
    EXPECT_EQ(qty(line3), 9) << said;
    // A's quantity is stored, or A was told that the order changed meanwhile.
    if (qty(line2) != 40) {
        EXPECT_TRUE(SaidSince(fromA, QStringLiteral(u"本记录已被其他用户修改或删除")))
            << SaidSince(fromA).toStdString();
    }
}

// A and B open one audited 销售订单 by 修改 and press 变更 each; B types a quantity into line 1 and
// saves, then A, whose window still shows line 1 as it was, types into line 2 and saves. B's change
// stands with one version, the order before it; A is refused and told, and no version of A's is kept.
TEST_F(TwoDesktopBills, TwoClerksChangingOneSalesOrderLeaveOneVersion)
{
    const QString salesList = QStringLiteral(u"Zelvo0301 销售订单;标准单据");
    const QString order = QStringLiteral("{5685D624-04FC-D555-5DAF-106DB8DEE081}");
    const auto line = [&](int entry) {
        return Var(
            QStringLiteral("SELECT VKI FROM SOOrderEntry WHERE MASVKI = '%1' AND FEntryID = %2").arg(order).arg(entry));
    };
    const QString line1 = line(1), line2 = line(2);
    ASSERT_FALSE(line1.isEmpty());
    ASSERT_FALSE(line2.isEmpty());
    const double qty1 = Number(QStringLiteral("SELECT FQty FROM SOOrderEntry WHERE VKI = '%1'").arg(line1));
    const double qty2 = Number(QStringLiteral("SELECT FQty FROM SOOrderEntry WHERE VKI = '%1'").arg(line2));
    const double total = Number(QStringLiteral("SELECT FAllAmount FROM SOOrder WHERE VKI = '%1'").arg(order));
    ASSERT_EQ(Var(QStringLiteral("SELECT COUNT(*) FROM SOOrderVersion WHERE VKI = '%1'").arg(order)), "0");
    TFChild *ordersA = List(*mainA, salesList);
    TFChild *ordersB = List(*mainB, salesList);
    ASSERT_NE(ordersA, nullptr);
    ASSERT_NE(ordersB, nullptr);
    ASSERT_TRUE(Select(*ordersA, order));
    ASSERT_TRUE(Select(*ordersB, order));

    int bills = 0;
    std::size_t fromA = 0;
    QStringList modes;
    onBill = [&](TFBILL &bill) {
        bill.show();
        const QPointer<TFBILL> alive(&bill);
        bill.activateWindow();
        ASSERT_TRUE(WaitForActiveWindow(&bill));
        Click(bill, "ActBEdit");
        modes << bill.windowTitle();
        if (++bills == 2) {
            TypeQtyAndSave(bill, line1, "9"); // B
        } else {
            Press(*ordersB, QStringLiteral(u"修改"));
            ASSERT_TRUE(alive);
            fromA = boxes.size();
            TypeQtyAndSave(*alive, line2, "40"); // A
        }
        if (alive && alive->isVisible())
            Click(*alive, "ActClose");
    };
    boxes.clear();
    Press(*ordersA, QStringLiteral(u"修改"));
    onBill = nullptr;

    const std::string said = SaidSince(0).toStdString();
    EXPECT_EQ(modes, QStringList({QStringLiteral(u"变更"), QStringLiteral(u"变更")})) << said;
    EXPECT_EQ(Number(QStringLiteral("SELECT FQty FROM SOOrderEntry WHERE VKI = '%1'").arg(line1)), 9) << said;
    // A's window held the order as it was before B's change: A is told, and nothing of A's is stored.
    EXPECT_TRUE(SaidSince(fromA, QStringLiteral(u"本记录已被其他用户修改或删除"))) << SaidSince(fromA).toStdString();
    EXPECT_EQ(Number(QStringLiteral("SELECT FQty FROM SOOrderEntry WHERE VKI = '%1'").arg(line2)), qty2) << said;
    // One version, B's: the order as it stood before B's change.
    EXPECT_EQ(Var(QStringLiteral("SELECT COUNT(*) FROM SOOrderVersion WHERE VKI = '%1'").arg(order)), "1") << said;
    EXPECT_EQ(Var(QStringLiteral("SELECT COUNT(*) FROM SOOrderEntryVersion WHERE MASVKI = '%1'").arg(order)),
              Var(QStringLiteral("SELECT COUNT(*) FROM SOOrderEntry WHERE MASVKI = '%1'").arg(order)));
    EXPECT_EQ(
        Number(QStringLiteral("SELECT FQty FROM SOOrderEntryVersion WHERE FVersion = '000' AND VKI = '%1'").arg(line1)),
        qty1);
    EXPECT_EQ(
        Number(
            QStringLiteral("SELECT FAllAmount FROM SOOrderVersion WHERE FVersion = '000' AND VKI = '%1'").arg(order)),
        total);
    // The version's total and the live order's are the sums of their lines.
    EXPECT_NEAR(Number(QStringLiteral("SELECT SUM(FAmount) FROM SOOrderEntryVersion WHERE FVersion = '000' AND "
                                      "MASVKI = '%1'")
                           .arg(order)),
                total, 0.005);
    EXPECT_NEAR(Number(QStringLiteral("SELECT FAllAmount FROM SOOrder WHERE VKI = '%1'").arg(order)),
                Number(QStringLiteral("SELECT SUM(FAmount) FROM SOOrderEntry WHERE MASVKI = '%1'").arg(order)), 0.005)
        << said;
}

} // namespace two_desktop_bills
