// Stock kept per batch, worked as clerks work it: a receipt audited from its list, deliveries
// picked from a sales order over the batches of its item in 原料仓 (C119A 4, C119B 10), saved,
// audited, unaudited and audited again by the toolbar's buttons; the stock rows read after each
// step, one batch row at a time.
#include "TwoDesktopFixture.h"
#include "ReceiptPickRoad.h"

#include "bills/UBill.h"
#include "dataset/Field.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "grid/editors/ChoiceEditors.h"
#include "support/ActiveWindow.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << s.toStdString();
}
QT_END_NAMESPACE

namespace batch_stock_road {

using namespace receipt_pick_road;

const QString ReceiptList = QStringLiteral(u"Zelvo0202 采购入库;标准单据");
const QString DeliveryList = QStringLiteral(u"Zelvo0302 销售出库;标准单据");
// The unaudited sample receipt into 原料仓.
const QString Receipt = QStringLiteral("{E01F5057-CA02-135E-92B1-D3F28EDE0D7A}");
// The audited sales order's two I0119 lines, 5 and 3.
const QString Five = QStringLiteral("{5C1D7A93-2E6B-4F80-9D34-A1B8C6E2F057}");
const QString Three = QStringLiteral("{8F4E2B61-7D3C-4A95-8E07-B2C9D1F3A684}");

class BatchStock : public TwoDesktopServer {
protected:
    void SetUp() override
    {
        TwoDesktopServer::SetUp();
        // The deliveries' rules less their cost-layer lines, which the layer tests cover: picked
        // lines carry no layer.
        KeepRuleLines(QStringLiteral("Zelvo0302"), [](const QString &line) {
            return !line.contains(QLatin1String("FIFO")) && !line.contains(QLatin1String("Zelvo0403"));
        });
    }

    // I0119's rows in 原料仓: batch, 结存数量, 可用数量, 入库金额.
    QStringList Batches()
    {
        QStringList out;
        for (const QString &row :
             Rows(QStringLiteral("SELECT FBatchNo, FQty, FUseQty, FInAmount FROM ICInventory "
                                 "WHERE FStock = 'W01' AND FMaterialID = 'I0119' ORDER BY FBatchNo"))) {
            QStringList values = row.split(QLatin1Char('|'));
            for (int i = 1; i < values.size(); ++i)
                values[i] = QString::number(values[i].toDouble());
            out << values.join(QLatin1Char(' '));
        }
        return out;
    }
    // Every stock row that holds something (an audit's new rows stay after unaudit, empty), for
    // "nothing else moved".
    QStringList AllStock()
    {
        return Rows(QStringLiteral("SELECT FStock, FMaterialID, FBatchNo, FQty, FUseQty, FInAmount FROM ICInventory "
                                   "WHERE FQty <> 0 OR FUseQty <> 0 OR FInAmount <> 0 "
                                   "ORDER BY FStock, FMaterialID, FBatchNo"));
    }
    int Status(const QString &table, const QString &key)
    {
        return Rows(QStringLiteral("SELECT FStatus FROM %1 WHERE VKI = '%2'").arg(table, key)).value(0).toInt();
    }
    QString Said() const { return QStringList(boxes.begin(), boxes.end()).join(QStringLiteral(" | ")); }

    // Opens the bill from its list by the button, works it and closes it when still open.
    void Work(const QString &entry, const QString &button, const QString &key,
              const std::function<void(TFBILL &)> &work)
    {
        TFChild *list = List(*mainA, entry);
        ASSERT_NE(list, nullptr);
        if (!key.isEmpty()) {
            ASSERT_TRUE(Select(*list, key));
        }
        bool opened = false;
        onBill = [&](TFBILL &bill) {
            opened = true;
            bill.show();
            bill.activateWindow();
            ASSERT_TRUE(WaitForActiveWindow(&bill));
            const QPointer<TFBILL> alive(&bill);
            work(bill);
            if (alive && alive->isVisible())
                Click(*alive, "ActClose");
        };
        Press(*list, button);
        onBill = nullptr;
        ASSERT_TRUE(opened) << Said().toStdString();
    }

    // A new delivery for the order's customer out of 原料仓: 销售订单 chosen with the arrows as the
    // source kind, F7 pressed and the order line ticked in the picker.
    void PickOrderLine(TFBILL &bill, const QString &line)
    {
        TypeInto(bill, "TE4", QStringLiteral("C001"));
        TypeInto(bill, "TE5", QStringLiteral("W01"));
        auto *kind = bill.findChild<vk::DbComboBox *>(QStringLiteral("TE11"));
        ASSERT_NE(kind, nullptr);
        kind->setFocus();
        for (int i = 0; i < kind->count() && kind->currentText() != QStringLiteral(u"销售订单"); ++i)
            QTest::keyClick(kind, Qt::Key_Down);
        ASSERT_EQ(kind->currentText(), QStringLiteral(u"销售订单"));
        bool ticked = false;
        onPicker = [&](TFChild &picker) { ticked = Tick(picker, line); };
        QTest::keyClick(kind, Qt::Key_F7);
        QCoreApplication::processEvents();
        onPicker = nullptr;
        ASSERT_TRUE(ticked);
    }
    // The bill's lines as item, quantity and batch.
    static QStringList Lines(TFBILL &bill)
    {
        vk::DataSet &lines = *bill.DetailDataSet(QStringLiteral("Cdss"));
        QStringList shown;
        for (lines.first(); !lines.eof(); lines.next())
            shown << lines.fieldByName(QStringLiteral("FItem")).asString() + QLatin1Char(' ') +
                         QString::number(lines.fieldByName(QStringLiteral("FQty")).asFloat()) + QLatin1Char(' ') +
                         lines.fieldByName(QStringLiteral("FBatchNo")).asString();
        return shown;
    }
    // Types the text into the line's cell and leaves it by Tab.
    static void TypeCell(vk::DataGrid &grid, int row, const char *field, const QString &text)
    {
        const int column = grid.columns().indexOfField(QLatin1String(field));
        ASSERT_GE(column, 0) << field;
        grid.setFocus();
        ASSERT_TRUE(WaitFor([&] { return grid.hasFocus(); }));
        const QModelIndex cell = grid.model()->index(row, column);
        static_cast<QAbstractItemView &>(grid).scrollTo(cell);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(cell).center());
        QCoreApplication::processEvents();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        QTest::keyClicks(QApplication::focusWidget(), text);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCoreApplication::processEvents();
    }
};

// A receipt of 2 of I0119 at 1.25 into 原料仓 goes into one of the item's batch rows there, the
// first by batch; unaudit takes it back from that row and a second audit lands where the first did.
TEST_F(BatchStock, AReceiptIntoAStoreOfTwoBatchesRaisesOneRowAndUnauditTakesItBackFromIt)
{
    Sql(QStringLiteral("DEMODATA"),
        QStringLiteral("INSERT INTO POInStockEntry (VKI, MASVKI, FEntryID, FItem, FQty, FPrice, FAmount) "
                       "VALUES (NEWID(), '%1', 6, 'I0119', 2, 1.25, 2.50)")
            .arg(Receipt));
    ASSERT_EQ(Batches(), (QStringList{"C119A 4 4 0", "C119B 10 10 0"}));
    const QStringList before = AllStock();
    QStringList audited, unaudited, again;
    QStringList auditedAll;
    Work(ReceiptList, QStringLiteral(u"修改"), Receipt, [&](TFBILL &bill) {
        Click(bill, "ActA");
        ASSERT_EQ(Status(QStringLiteral("POInStock"), Receipt), 1) << Said().toStdString();
        audited = Batches();
        auditedAll = AllStock();
        Click(bill, "ActA");
        ASSERT_EQ(Status(QStringLiteral("POInStock"), Receipt), 0) << Said().toStdString();
        unaudited = Batches();
        EXPECT_EQ(AllStock(), before);
        Click(bill, "ActA");
        ASSERT_EQ(Status(QStringLiteral("POInStock"), Receipt), 1) << Said().toStdString();
        again = Batches();
        EXPECT_EQ(AllStock(), auditedAll);
    });
    EXPECT_EQ(audited, (QStringList{"C119A 6 6 2.5", "C119B 10 10 0"}));
    EXPECT_EQ(unaudited, (QStringList{"C119A 4 4 0", "C119B 10 10 0"}));
    EXPECT_EQ(again, audited);
}

// A delivery picked from an order line spreads it over the item's batches in 原料仓; its save takes
// 可用数量 from the batch rows of its lines only, its audit 结存数量; unaudit gives back to the same
// rows and a second audit lands where the first did.
struct DeliveryCase {
    const char *name;
    QString line;
    int ordered; // the order line's quantity
    QStringList picked, saved, audited;
};

class BatchDeliveries : public BatchStock, public ::testing::WithParamInterface<DeliveryCase> {};

TEST_P(BatchDeliveries, MoveTheRowsOfTheirBatchesOnly)
{
    const DeliveryCase &c = GetParam();
    Sql(QStringLiteral("DEMODATA"),
        QStringLiteral("UPDATE SOOrderEntry SET FQty = %1, FAmount = %1 * FPrice WHERE VKI = '%2'")
            .arg(c.ordered)
            .arg(c.line));
    ASSERT_EQ(Batches(), (QStringList{"C119A 4 4 0", "C119B 10 10 0"}));
    QStringList picked, saved, audited, unaudited, again;
    Work(DeliveryList, QStringLiteral(u"添加"), QString(), [&](TFBILL &bill) {
        PickOrderLine(bill, c.line);
        picked = Lines(bill);
        Click(bill, "ActSave");
        const QString key = bill.Cds1().fieldByName(QStringLiteral("VKI")).asString();
        ASSERT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM SOOutStock WHERE VKI = '%1'").arg(key)).value(0), "1")
            << Said().toStdString();
        saved = Batches();
        Click(bill, "ActA");
        ASSERT_EQ(Status(QStringLiteral("SOOutStock"), key), 1) << Said().toStdString();
        audited = Batches();
        Click(bill, "ActA");
        ASSERT_EQ(Status(QStringLiteral("SOOutStock"), key), 0) << Said().toStdString();
        unaudited = Batches();
        Click(bill, "ActA");
        ASSERT_EQ(Status(QStringLiteral("SOOutStock"), key), 1) << Said().toStdString();
        again = Batches();
    });
    EXPECT_EQ(picked, c.picked);
    EXPECT_EQ(saved, c.saved);
    EXPECT_EQ(audited, c.audited);
    EXPECT_EQ(unaudited, c.saved);
    EXPECT_EQ(again, c.audited);
}

INSTANTIATE_TEST_SUITE_P(Picks, BatchDeliveries,
                         ::testing::Values(DeliveryCase{"threeFromTheFirstBatch",
                                                        Three,
                                                        3,
                                                        {"I0119 3 C119A"},
                                                        {"C119A 4 1 0", "C119B 10 10 0"},
                                                        {"C119A 1 1 0", "C119B 10 10 0"}},
                                           DeliveryCase{"twelveOverBothBatches",
                                                        Five,
                                                        12,
                                                        {"I0119 4 C119A", "I0119 8 C119B"},
                                                        {"C119A 4 0 0", "C119B 10 2 0"},
                                                        {"C119A 0 0 0", "C119B 2 2 0"}}),
                         [](const ::testing::TestParamInfo<DeliveryCase> &info) {
                             return std::string(info.param.name);
                         });

// More than the line's batch holds is refused by the save's stock check though the item's other
// batch would cover it, and nothing of the delivery is stored; saved within the batch, the audit is
// refused once the batch's goods went elsewhere.
TEST_F(BatchStock, ADeliveryBeyondItsBatchIsRefusedAndStoresNothing)
{
    const QString name = Rows(QStringLiteral("SELECT FName FROM Item WHERE FNumber = 'I0119'")).value(0);
    const QString delivered = QStringLiteral("SELECT FOutQty FROM SOOrderEntry WHERE VKI = '%1'").arg(Three);
    const QStringList before = AllStock();
    const QStringList outBefore = Rows(delivered);
    QString key, refusedSave, refusedAudit;
    bool storedAfterRefusal = true;
    QStringList stockAfterRefusal, savedStock, stockAfterAudit;
    int statusAfterAudit = -1;
    Work(DeliveryList, QStringLiteral(u"添加"), QString(), [&](TFBILL &bill) {
        PickOrderLine(bill, Three);
        ASSERT_EQ(Lines(bill), QStringList{"I0119 3 C119A"});
        key = bill.Cds1().fieldByName(QStringLiteral("VKI")).asString();
        TypeCell(*bill.FCdss, 0, "FQty", QStringLiteral("5"));
        ASSERT_EQ(Lines(bill), QStringList{"I0119 5 C119A"}) << Said().toStdString();
        const std::size_t from = boxes.size();
        Click(bill, "ActSave");
        refusedSave = boxes.size() > from ? boxes[from] : QString();
        storedAfterRefusal =
            Rows(QStringLiteral("SELECT COUNT(*) FROM SOOutStock WHERE VKI = '%1'").arg(key)).value(0) != "0";
        stockAfterRefusal = AllStock();

        TypeCell(*bill.FCdss, 0, "FQty", QStringLiteral("3"));
        Click(bill, "ActSave");
        ASSERT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM SOOutStock WHERE VKI = '%1'").arg(key)).value(0), "1")
            << Said().toStdString();
        Sql(QStringLiteral("DEMODATA"),
            "UPDATE ICInventory SET FQty = 2 WHERE FStock = 'W01' AND FMaterialID = 'I0119' AND FBatchNo = 'C119A'");
        savedStock = AllStock();
        const std::size_t auditFrom = boxes.size();
        Click(bill, "ActA");
        for (std::size_t i = auditFrom; i < boxes.size(); ++i)
            if (boxes[i].startsWith(QStringLiteral(u"本单据存在负库存")))
                refusedAudit = boxes[i];
        statusAfterAudit = Status(QStringLiteral("SOOutStock"), key);
        stockAfterAudit = AllStock();
    });
    EXPECT_TRUE(refusedSave.startsWith(QStringLiteral(u"本单据不能添加\r"))) << Said().toStdString();
    EXPECT_TRUE(refusedSave.contains(name)) << Said().toStdString();
    EXPECT_FALSE(storedAfterRefusal);
    EXPECT_EQ(stockAfterRefusal, before);
    EXPECT_TRUE(refusedAudit.startsWith(QStringLiteral(u"本单据存在负库存不能审核\r"))) << Said().toStdString();
    EXPECT_TRUE(refusedAudit.contains(name)) << Said().toStdString();
    EXPECT_EQ(statusAfterAudit, 0);
    EXPECT_EQ(stockAfterAudit, savedStock);
    EXPECT_EQ(Rows(delivered).value(0).toDouble(), outBefore.value(0).toDouble() + 3);
}

// A line whose batch the clerk cleared is saved against all the item's batches in the store (4 and
// 10): 15 is refused and nothing stored, 14 is saved and taken from the first row by batch, the
// row a receipt adds to.
TEST_F(BatchStock, ALineWithoutABatchIsCheckedAgainstAllBatchesAndTakesTheFirst)
{
    const QStringList before = AllStock();
    QString key, refused;
    bool storedAfterRefusal = true;
    QStringList stockAfterRefusal, typed, saved;
    Work(DeliveryList, QStringLiteral(u"添加"), QString(), [&](TFBILL &bill) {
        PickOrderLine(bill, Three);
        ASSERT_EQ(Lines(bill), QStringList{"I0119 3 C119A"});
        // The order line now asks 15, so that only the stock refuses.
        Sql(QStringLiteral("DEMODATA"),
            QStringLiteral("UPDATE SOOrderEntry SET FQty = 15, FAmount = 150 WHERE VKI = '%1'").arg(Three));
        key = bill.Cds1().fieldByName(QStringLiteral("VKI")).asString();
        TypeCell(*bill.FCdss, 0, "FBatchNo", QString());
        TypeCell(*bill.FCdss, 0, "FQty", QStringLiteral("15"));
        typed = Lines(bill);
        const std::size_t from = boxes.size();
        Click(bill, "ActSave");
        refused = boxes.size() > from ? boxes[from] : QString();
        storedAfterRefusal =
            Rows(QStringLiteral("SELECT COUNT(*) FROM SOOutStock WHERE VKI = '%1'").arg(key)).value(0) != "0";
        stockAfterRefusal = AllStock();
        TypeCell(*bill.FCdss, 0, "FQty", QStringLiteral("14"));
        Click(bill, "ActSave");
        ASSERT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM SOOutStock WHERE VKI = '%1'").arg(key)).value(0), "1")
            << Said().toStdString();
        saved = Batches();
    });
    EXPECT_EQ(typed, QStringList{"I0119 15 "});
    EXPECT_TRUE(refused.startsWith(QStringLiteral(u"本单据不能添加\r"))) << Said().toStdString();
    EXPECT_FALSE(storedAfterRefusal);
    EXPECT_EQ(stockAfterRefusal, before);
    EXPECT_EQ(saved, (QStringList{"C119A 4 -10 0", "C119B 10 10 0"}));
}

} // namespace batch_stock_road
