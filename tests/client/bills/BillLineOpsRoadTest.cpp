// The bill's line tools worked as a clerk works them, against the appserver: the bill opened
// by "修改" from its list, amounts typed into the header and the lines and left by Tab, the
// arrows, a click elsewhere or the toolbar, the tool's button pressed, the bill saved, and the
// company database read afterwards.
#include "BillSaveFixture.h"
#include "ReceiptPickRoad.h"

#include "bills/UBill.h"
#include "dataset/Field.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "support/ActiveWindow.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <ostream>

namespace bill_line_ops {

using namespace receipt_pick_road;

const QString ReceiptList = QStringLiteral(u"Zelvo0305 收款单;标准单据");
const QString Receipt = QStringLiteral("{D7A30000-0000-4000-8000-000000000002}");
const QString IssueList = QStringLiteral(u"Zelvo0603 领料单;标准单据");
const QString Issue = QStringLiteral("{D7A30000-0000-4000-8000-000000000001}");

// How a typed cell is left.
enum class Leave { Tab, Down, ClickHeader, OpenCell };

class LineOps : public BillListServer {
protected:
    void SetUp() override
    {
        BillListServer::SetUp();
        d = NewDesktop();
        ServerProxy = d.proxy;
        TcpClient = d.tcp.get();
        main = std::make_unique<TFMain>(QStringLiteral("A"), ShellLink{d.proxy, d.tcp.get()});
        main->show();
    }
    void TearDown() override
    {
        main.reset();
        ServerProxy = nullptr;
        TcpClient = nullptr;
        BillListServer::TearDown();
    }

    // Opens the bill of the key from its list by "修改", works it and closes it.
    void Work(const QString &list, const QString &key, const std::function<void(TFBILL &)> &work)
    {
        TFChild *child = List(*main, list);
        ASSERT_NE(child, nullptr);
        ASSERT_TRUE(Select(*child, key));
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
        Press(*child, QStringLiteral(u"修改"));
        onBill = nullptr;
        ASSERT_TRUE(opened) << Said().toStdString();
    }

    // Types the text over a header editor's whole text and leaves it by Tab.
    static void TypeHeader(TFBILL &bill, const char *editor, const QString &text)
    {
        auto *w = bill.findChild<QWidget *>(QLatin1String(editor));
        ASSERT_NE(w, nullptr) << editor;
        w->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->hasFocus(); }, 30000)) << editor;
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w, Qt::Key_Delete);
        QTest::keyClicks(w, text);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCoreApplication::processEvents();
    }

    // Types the text into the cell of the grid's row and leaves it the given way.
    static void TypeCell(TFBILL &bill, vk::DataGrid &grid, int row, const char *field, const QString &text, Leave leave)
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
        switch (leave) {
        case Leave::Tab: QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); break;
        case Leave::Down: QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down); break;
        case Leave::ClickHeader: { // the bill's date
            auto *w = bill.findChild<QWidget *>(QStringLiteral("TE3"));
            ASSERT_NE(w, nullptr);
            QTest::mouseClick(w, Qt::LeftButton);
            break;
        }
        case Leave::OpenCell: break; // still open when the next button is pressed
        }
        QCoreApplication::processEvents();
    }

    // The boxes since `from`, but the save's own "保存成功！".
    std::size_t Told(std::size_t from) const
    {
        return std::count_if(boxes.begin() + from, boxes.end(),
                             [](const QString &b) { return !b.startsWith(QStringLiteral(u"保存成功")); });
    }
    QString Said() const { return boxes.empty() ? QString() : QStringList(boxes.begin(), boxes.end()).join(" | "); }

    Desktop d;
    std::unique_ptr<TFMain> main;
};

// Exact money: the value is the double a clerk's text of it gives.
bool SameMoney(double value, const QString &text)
{
    return value == text.toDouble();
}

// ---------------------------------------------------------------------------
// "自动冲账" with the received amount and a line's written-off amount typed any way.

struct WriteOffCase {
    const char *name;
    QString lineText;             // typed into YS001's 冲销金额 first; empty: not typed
    Leave leave;                  // how that cell is left
    QString headerText;           // typed into 收款金额; null: not typed (250 as stored)
    QStringList written;          // 冲销金额 of YS001..YS003 afterwards, in the window and stored
    QStringList stored = written; // what the database holds afterwards
    QString told = {};            // the box the clerk is shown, if any
};

std::ostream &operator<<(std::ostream &os, const WriteOffCase &c)
{
    return os << c.name;
}

class WriteOff : public LineOps, public ::testing::WithParamInterface<WriteOffCase> {};

TEST_P(WriteOff, EveryOpenLineTakesTheAmountUpToItsOwnAndTheSavedBillHoldsIt)
{
    const WriteOffCase &c = GetParam();
    QStringList shown;
    std::size_t boxesBefore = 0;
    Work(ReceiptList, Receipt, [&](TFBILL &bill) {
        vk::DataSet &lines = *bill.DetailDataSet(QStringLiteral("Cdss"));
        if (!c.lineText.isNull())
            TypeCell(bill, *bill.FCdss, 0, "FSuAmount", c.lineText, c.leave);
        if (!c.headerText.isNull())
            TypeHeader(bill, "TE5", c.headerText);
        boxesBefore = boxes.size();
        Click(bill, "ActAutoSu");
        for (lines.first(); !lines.eof(); lines.next())
            shown << QString::number(lines.fieldByName(QStringLiteral("FSuAmount")).asFloat(), 'g', 17);
        Click(bill, "ActSave");
    });
    const std::string said = Said().toStdString();
    if (c.told.isEmpty())
        EXPECT_EQ(Told(boxesBefore), 0u) << said;
    else
        EXPECT_TRUE(boxes.size() > boxesBefore && boxes[boxesBefore] == c.told) << said;
    ASSERT_EQ(shown.size(), c.written.size()) << said;
    const QStringList stored =
        Rows(QStringLiteral("SELECT FSuAmount FROM ARReceiptEntry WHERE MASVKI = '%1' ORDER BY FEntryID").arg(Receipt));
    ASSERT_EQ(stored.size(), c.stored.size()) << said;
    for (int i = 0; i < c.written.size(); ++i) {
        EXPECT_TRUE(SameMoney(shown[i].toDouble(), c.written[i])) << i << ": " << shown[i].toStdString();
        EXPECT_TRUE(SameMoney(stored[i].toDouble(), c.stored[i])) << i << ": " << stored[i].toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Amounts, WriteOff,
    ::testing::Values(
        WriteOffCase{"blanks", {}, Leave::Tab, QStringLiteral(" 3 "), {"3", "203", "100"}},
        // No amount: nothing written off, and the save refused for the required amount.
        WriteOffCase{"empty",
                     {},
                     Leave::Tab,
                     QString(""),
                     {"0", "200", "100"},
                     {"0", "200", "100"},
                     QStringLiteral(u"\"收款金额\" 不可以为空值!")},
        // A negative amount takes every line down by it, as raising by the amount gives.
        WriteOffCase{"negative", {}, Leave::Tab, QStringLiteral("-50"), {"-50", "150", "50"}},
        WriteOffCase{"beyond", {}, Leave::Tab, QStringLiteral("99999"), {"300", "400", "100"}},
        WriteOffCase{"cents_tab", QStringLiteral("0.2"), Leave::Tab, QStringLiteral("0.1"), {"0.3", "200.1", "100"}},
        WriteOffCase{"cents_down", QStringLiteral("0.7"), Leave::Down, QStringLiteral("0.1"), {"0.8", "200.1", "100"}},
        WriteOffCase{
            "cents_click", QStringLiteral("1.1"), Leave::ClickHeader, QStringLiteral("2.2"), {"3.3", "202.2", "100"}},
        // The line's cell still open when the button is pressed.
        WriteOffCase{"open_cell", QStringLiteral("0.1"), Leave::OpenCell, {}, {"250.1", "400", "100"}},
        WriteOffCase{"cents_then_header",
                     QStringLiteral("0.1"),
                     Leave::OpenCell,
                     QStringLiteral("0.2"),
                     {"0.3", "200.2", "100"}}),
    [](const ::testing::TestParamInfo<WriteOffCase> &i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// "合并到表" on the 领料单 with the requested quantity of I0006 typed any way.

struct MergeCase {
    const char *name;
    QString qtyText; // typed into the fourth requested line's 申请数量
    Leave leave;
    std::string issue; // the stored issue lines: item, quantity, from stock, from the line stock
    std::string parts; // the stored kit components: item, quantity, surplus
    std::string asked; // the stored requested lines: item, quantity
};

std::ostream &operator<<(std::ostream &os, const MergeCase &c)
{
    return os << c.name;
}

class MergeLines : public LineOps, public ::testing::WithParamInterface<MergeCase> {
protected:
    std::string Stored(const QString &sql) { return Rows(sql.arg(Issue)).join(QStringLiteral("; ")).toStdString(); }
};

TEST_P(MergeLines, TheMergedBillIsSavedWithExactQuantities)
{
    const MergeCase &c = GetParam();
    std::size_t boxesBefore = 0;
    Work(IssueList, Issue, [&](TFBILL &bill) {
        TypeCell(bill, *bill.FCdss2, 3, "FQty", c.qtyText, c.leave);
        boxesBefore = boxes.size();
        Click(bill, "ActSumtoBill");
        Click(bill, "ActSave");
    });
    const std::string said = Said().toStdString();
    EXPECT_EQ(Told(boxesBefore), 0u) << said;
    EXPECT_EQ(Stored("SELECT FItem, FQty, FOutQty, FKQty FROM ICMatReqEntry WHERE MASVKI = '%1' ORDER BY FEntryID"),
              c.issue)
        << said;
    EXPECT_EQ(Stored("SELECT FItem, FQty, FKQty FROM ICMatReqPart WHERE MASVKI = '%1' ORDER BY FEntryID"), c.parts)
        << said;
    EXPECT_EQ(Stored("SELECT FItem, FQty FROM ICMatReqSrc WHERE MASVKI = '%1' ORDER BY FEntryID"), c.asked) << said;
}

INSTANTIATE_TEST_SUITE_P(
    Quantities, MergeLines,
    ::testing::Values(
        // Whole kits hold 4 of I0006: the surplus is what the request leaves of them.
        MergeCase{"three", QStringLiteral("3"), Leave::Tab, "I0005|8|2|-6; I0119|4|4|0; I0006|3|3|0; I0119|8|8|0",
                  "I0005|8|0; I0006|4|1", "I0005|5; I0119|12; I0005|3; I0006|3"},
        MergeCase{"blanks", QStringLiteral(" 4 "), Leave::Tab, "I0005|8|2|-6; I0119|4|4|0; I0006|4|4|0; I0119|8|8|0",
                  "I0005|8|0; I0006|4|0", "I0005|5; I0119|12; I0005|3; I0006|4"},
        // Kept to the column's two decimals, and the surplus exact with them.
        MergeCase{"decimals", QStringLiteral("2.125"), Leave::OpenCell,
                  "I0005|8|2|-6; I0119|4|4|0; I0006|2.13|2.13|0; I0119|8|8|0", "I0005|8|0; I0006|4|1.87",
                  "I0005|5; I0119|12; I0005|3; I0006|2.13"},
        // Nothing to issue: the request and its issue line go, the kits' part stays whole.
        MergeCase{"zero", QStringLiteral("0"), Leave::Down, "I0005|8|2|-6; I0119|4|4|0; I0119|8|8|0",
                  "I0005|8|0; I0006|4|4", "I0005|5; I0119|12; I0005|3"},
        MergeCase{"empty", QString(""), Leave::ClickHeader, "I0005|8|2|-6; I0119|4|4|0; I0119|8|8|0",
                  "I0005|8|0; I0006|4|4", "I0005|5; I0119|12; I0005|3"},
        // A negative request draws on no stock: it adds to the kits' surplus and its line goes.
        MergeCase{"negative", QStringLiteral("-2"), Leave::Tab, "I0005|8|2|-6; I0119|4|4|0; I0119|8|8|0",
                  "I0005|8|0; I0006|4|6", "I0005|5; I0119|12; I0005|3"}),
    [](const ::testing::TestParamInfo<MergeCase> &i) { return std::string(i.param.name); });

// 300 open lines of odd cents: the write-off ends with the window free and every line exact.
TEST_F(LineOps, WriteOffOverManyLinesLeavesTheWindowFreeAndEveryCentExact)
{
    QStringList batch;
    QList<qint64> cents; // per line: full and written-off, in cents
    for (int k = 0; k < 3; ++k)
        cents << (k == 0 ? 30000 : k == 1 ? 40000 : 10000) << (k == 0 ? 0 : k == 1 ? 20000 : 10000);
    for (int k = 4; k <= 300; ++k) {
        const qint64 full = (k % 37) * 7 + 1, done = (k % 5) * 3;
        cents << full << done;
        batch << QStringLiteral("INSERT INTO ARReceiptEntry (VKI, MASVKI, FEntryID, FSrcBillNo, FAmount, FSuAmount) "
                                "VALUES (NEWID(), '%1', %2, 'YS%2', %3, %4)")
                     .arg(Receipt)
                     .arg(k)
                     .arg(QString::number(full / 100.0, 'f', 2), QString::number(done / 100.0, 'f', 2));
    }
    Sql(QStringLiteral("DEMODATA"), batch.join(QLatin1Char('\n')));
    bool freeAfter = false, panelAfter = true;
    Work(ReceiptList, Receipt, [&](TFBILL &bill) {
        TypeHeader(bill, "TE5", QStringLiteral("0.1"));
        Click(bill, "ActAutoSu");
        freeAfter = !bill.TryBeginBusy();
        if (freeAfter)
            bill.EndBusy();
        panelAfter = bill.Panel4->isVisibleTo(&bill);
        Click(bill, "ActSave");
    });
    EXPECT_TRUE(freeAfter);
    EXPECT_FALSE(panelAfter);
    const QStringList stored =
        Rows(QStringLiteral("SELECT FSuAmount FROM ARReceiptEntry WHERE MASVKI = '%1' ORDER BY FEntryID").arg(Receipt));
    ASSERT_EQ(stored.size(), 300) << Said().toStdString();
    int wrong = 0;
    qint64 total = 0;
    for (int i = 0; i < 300; ++i) {
        const qint64 full = cents[2 * i], done = cents[2 * i + 1];
        const qint64 want = full - done > 10 ? done + 10 : full;
        total += want;
        if (!SameMoney(stored[i].toDouble(), QString::number(want / 100.0, 'f', 2)) && ++wrong <= 3)
            ADD_FAILURE() << "line " << i + 1 << ": " << stored[i].toStdString() << " for " << want << " cents";
    }
    EXPECT_EQ(wrong, 0);
    // The total to the cent: the column's sum may carry the float column's last bits.
    const double sum =
        Rows(QStringLiteral("SELECT SUM(FSuAmount) FROM ARReceiptEntry WHERE MASVKI = '%1'").arg(Receipt))
            .value(0)
            .toDouble();
    EXPECT_EQ(std::llround(sum * 100), total);
}

// Two clerks merge the same 领料单: B changes a request, merges and saves while A's merged
// window is open; A then saves. The bill holds one merge, never both: A's save is stored
// whole or refused and told, with nothing of it half-written. (A's save only adds lines and
// removes B's old ones, which no changed row of it meets: before the bill's lines were
// checked, both merges were stored, I0005 issued twice.)
TEST_F(LineOps, TwoClerksMergingOneBillStoreOneMergeWhole)
{
    Desktop other = NewDesktop();
    TFMain mainB(QStringLiteral("B"), ShellLink{other.proxy, other.tcp.get()});
    mainB.show();
    TFChild *listA = List(*main, IssueList);
    TFChild *listB = List(mainB, IssueList);
    ASSERT_NE(listA, nullptr);
    ASSERT_NE(listB, nullptr);
    ASSERT_TRUE(Select(*listA, Issue));
    ASSERT_TRUE(Select(*listB, Issue));
    const auto stored = [&](const char *table, const char *fields) {
        return Rows(QStringLiteral("SELECT %1 FROM %2 WHERE MASVKI = '%3' ORDER BY FEntryID")
                        .arg(QLatin1String(fields), QLatin1String(table), Issue))
            .join(QStringLiteral("; "))
            .toStdString();
    };
    int bills = 0;
    std::size_t fromA = 0;
    std::string issueByB, partsByB, askedByB;
    onBill = [&](TFBILL &bill) {
        bill.show();
        bill.activateWindow();
        ASSERT_TRUE(WaitForActiveWindow(&bill));
        const QPointer<TFBILL> alive(&bill);
        if (++bills == 2) { // B
            TypeCell(bill, *bill.FCdss2, 3, "FQty", QStringLiteral("3"), Leave::Tab);
            Click(bill, "ActSumtoBill");
            Click(bill, "ActSave");
            issueByB = stored("ICMatReqEntry", "FItem, FQty");
            partsByB = stored("ICMatReqPart", "FItem, FQty, FKQty");
            askedByB = stored("ICMatReqSrc", "FItem, FQty");
        } else { // A
            Click(bill, "ActSumtoBill");
            Press(*listB, QStringLiteral(u"修改"));
            ASSERT_TRUE(alive);
            alive->activateWindow();
            ASSERT_TRUE(WaitForActiveWindow(alive));
            fromA = boxes.size();
            Click(*alive, "ActSave");
        }
        if (alive && alive->isVisible())
            Click(*alive, "ActClose");
    };
    Press(*listA, QStringLiteral(u"修改"));
    onBill = nullptr;
    const std::string said = Said().toStdString();
    ASSERT_EQ(bills, 2) << said;
    EXPECT_EQ(askedByB, "I0005|5; I0119|12; I0005|3; I0006|3") << said;
    EXPECT_EQ(issueByB, "I0005|8; I0119|4; I0006|3; I0119|8") << said;
    const std::string issue = stored("ICMatReqEntry", "FItem, FQty");
    const std::string parts = stored("ICMatReqPart", "FItem, FQty, FKQty");
    const std::string kits = stored("ICMatReqKit", "FItem, FQty");
    const std::string asked = stored("ICMatReqSrc", "FItem, FQty");
    if (issue == issueByB) {
        // A was refused and told; B's bill stands whole.
        EXPECT_EQ(parts, partsByB) << said;
        EXPECT_EQ(asked, askedByB) << said;
        EXPECT_EQ(kits, "I0117|4") << said;
        EXPECT_TRUE(std::any_of(boxes.begin() + fromA, boxes.end(), [](const QString &b) {
            return b.contains(QStringLiteral(u"本单据已被其他用户修改,请重新查看!"));
        })) << said;
    } else {
        // A's merge stored whole, over B's.
        EXPECT_EQ(issue, "I0005|8; I0119|4; I0006|1; I0119|8") << said;
        EXPECT_EQ(parts, "I0005|8|0; I0006|4|3") << said;
        EXPECT_EQ(kits, "I0117|4") << said;
        EXPECT_EQ(asked, "I0005|5; I0119|12; I0005|3; I0006|1") << said;
    }
}

class MergeAgain : public LineOps {
protected:
    std::string Stored(const char *table, const char *fields)
    {
        return Rows(QStringLiteral("SELECT %1 FROM %2 WHERE MASVKI = '%3' ORDER BY FEntryID")
                        .arg(QLatin1String(fields), QLatin1String(table), Issue))
            .join(QStringLiteral("; "))
            .toStdString();
    }
    // The figures of one merge of the sample requests.
    void ExpectOneMerge()
    {
        const std::string said = Said().toStdString();
        EXPECT_EQ(Told(0), 0u) << said;
        EXPECT_EQ(Stored("ICMatReqEntry", "FItem, FQty, FOutQty, FKQty"),
                  "I0005|8|2|-6; I0119|4|4|0; I0006|1|1|0; I0119|8|8|0")
            << said;
        EXPECT_EQ(Stored("ICMatReqPart", "FItem, FQty, FKQty"), "I0005|8|0; I0006|4|3") << said;
        EXPECT_EQ(Stored("ICMatReqKit", "FItem, FQty"), "I0117|4") << said;
        EXPECT_EQ(Stored("ICMatReqSrc", "FItem, FQty"), "I0005|5; I0119|12; I0005|3; I0006|1") << said;
    }
};

// Merged and saved, then opened again from the list, merged and saved: one set of lines.
TEST_F(MergeAgain, OpenedAgainAfterTheSave)
{
    for (int i = 0; i < 2; ++i)
        Work(IssueList, Issue, [&](TFBILL &bill) {
            Click(bill, "ActSumtoBill");
            Click(bill, "ActSave");
        });
    ExpectOneMerge();
}

// Merged and saved, then merged and saved again in the same window.
// Disabled: the save loads the lines again into new fields, which lose their default texts,
// so the line the second merge adds for the second stock row gets no key (Newid()) and the
// save is refused with '"" 不可以为空值!'. A line added by hand after a save fares the same.
// Enable once the reload keeps the line fields' defaults.
TEST_F(MergeAgain, InTheSameWindowAfterTheSave)
{
    Work(IssueList, Issue, [&](TFBILL &bill) {
        for (int i = 0; i < 2; ++i) {
            Click(bill, "ActSumtoBill");
            Click(bill, "ActSave");
        }
    });
    ExpectOneMerge();
}

// A kit holding 0.1 of I0006 and a request of 1.1 typed: exactly 11 kits, and no surplus
// left over from the division's last bits.
TEST_F(LineOps, AKitOfDecimalPartsIsCountedExactly)
{
    Sql(QStringLiteral("DEMODATA"), QStringLiteral("UPDATE BomEntry SET FQty = 0.1 WHERE FItem = 'I0006'"));
    const auto stored = [&](const char *table, const char *fields) {
        return Rows(QStringLiteral("SELECT %1 FROM %2 WHERE MASVKI = '%3' ORDER BY FEntryID")
                        .arg(QLatin1String(fields), QLatin1String(table), Issue))
            .join(QStringLiteral("; "))
            .toStdString();
    };
    Work(IssueList, Issue, [&](TFBILL &bill) {
        TypeCell(bill, *bill.FCdss2, 3, "FQty", QStringLiteral("1.1"), Leave::Tab);
        Click(bill, "ActSumtoBill");
        Click(bill, "ActSave");
    });
    const std::string said = Said().toStdString();
    EXPECT_EQ(Told(0), 0u) << said;
    EXPECT_EQ(stored("ICMatReqKit", "FItem, FQty"), "I0117|11") << said;
    EXPECT_EQ(stored("ICMatReqPart", "FItem, FQty, FKQty"), "I0005|22|14; I0006|1.1|0") << said;
    EXPECT_EQ(stored("ICMatReqEntry", "FItem, FQty, FOutQty, FKQty"),
              "I0005|8|2|-6; I0119|4|4|0; I0006|1.1|1.1|0; I0119|8|8|0")
        << said;
}

// "自动填充" on the 开料单 with a panel length typed as 0 and a panel wider than any board:
// the first is told and left out, the second gets no panels, the third line is cut as ever,
// and the saved lines hold it.
TEST_F(LineOps, PanelCuttingLeavesOutSizesNoBoardCanGive)
{
    const QString cutList = QStringLiteral(u"Zelvo0604 开料单;标准单据");
    const QString cut = QStringLiteral("{C0A10000-0000-4000-8000-000000000001}");
    std::size_t before = 0;
    bool freeAfter = false;
    Work(cutList, cut, [&](TFBILL &bill) {
        TypeCell(bill, *bill.FCdss, 0, "FLong", QStringLiteral("0"), Leave::Tab);
        TypeCell(bill, *bill.FCdss, 1, "FWidth", QStringLiteral("5000"), Leave::OpenCell);
        before = boxes.size();
        Click(bill, "ActAutoFill");
        freeAfter = !bill.TryBeginBusy();
        if (freeAfter)
            bill.EndBusy();
        Click(bill, "ActSave");
    });
    const std::string said = Said().toStdString();
    EXPECT_TRUE(freeAfter);
    ASSERT_GT(boxes.size(), before) << said;
    EXPECT_EQ(boxes[before], QStringLiteral(u"有 1 个板材或开料行的长宽不大于 0，未参与开料。")) << said;
    EXPECT_EQ(Told(before + 1), 0u) << said;
    EXPECT_EQ(Rows(QStringLiteral("SELECT FLong, FWidth, FQty, FCutQty, FCost FROM PanelCutEntry WHERE MASVKI = '%1' "
                                  "ORDER BY FEntryID")
                       .arg(cut)),
              (QStringList{QStringLiteral("0|400|20|0|0"), QStringLiteral("300|5000|12|0|0"),
                           QStringLiteral("300|200|5|5|25.2")}))
        << said;
}

} // namespace bill_line_ops
