// A scanner at a new 销售出库 opened from its list: codes typed into the box beside the source
// kind 物料 and ended with Enter, as the scanner sends them, one after the other or while the pull
// of the one before still waits for the server; the saved bill holds the lines the scans brought.
#include "ModuleFixture.h"
#include "BillOpenHook.h"

#include "bills/UBill.h"
#include "connection/LoginContext.h"
#include "dataset/Field.h"
#include "grid/editors/ChoiceEditors.h"
#include "grid/editors/TextEditors.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>

#include <utility>

namespace {

class BarCodeScanRoad : public ModuleServer {
protected:
    void SetUp() override
    {
        ModuleServer::SetUp();
        desktop = NewDesktop();
        main = std::make_unique<TFMain>(QStringLiteral(u"演示公司"), ShellLink{desktop.proxy, desktop.tcp.get()});
        main->show();
        // One item read by a code with letters, as some labels carry.
        Sql(QStringLiteral("DEMODATA"), QStringLiteral("UPDATE Item SET FBarCode = 'AB-7731' WHERE FNumber = 'I0075'"));
        // The scanned lines are saved without picking their cost layers first.
        Sql(QStringLiteral("DEMOSYS"), QStringLiteral("UPDATE TClassBill SET BeforeSave = NULL, AfterSave = NULL WHERE "
                                                      "FNumber = 'Zelvo0302'"));
        code10 = Column(QStringLiteral("SELECT FBarCode FROM Item WHERE FNumber = 'I0010'")).value(0);
        ASSERT_FALSE(code10.isEmpty());
        // An item deleted after its label was printed.
        codeGone = Column(QStringLiteral("SELECT FBarCode FROM Item WHERE FNumber = 'I0030'")).value(0);
        ASSERT_FALSE(codeGone.isEmpty());
        Sql(QStringLiteral("DEMODATA"), QStringLiteral("DELETE FROM Item WHERE FNumber = 'I0030'"));
    }
    void TearDown() override
    {
        main.reset();
        ModuleServer::TearDown();
    }

    QStringList Column(const QString &sql)
    {
        vk::DataSet rows;
        rows.setData(desktop.proxy->OpenData(sql).toBytes());
        QStringList out;
        for (rows.first(); rows.active() && !rows.eof(); rows.next())
            out << rows.field(0).asString();
        return out;
    }

    // A 销售出库 from its list, new or (with a key) the stored one by 修改, with 物料 chosen as the
    // source kind by the arrows; the steps get the window and its bar-code box, and leave the window.
    void ScanInDelivery(const std::function<void(TFBILL &, QLineEdit &)> &steps, const QString &key = {})
    {
        TFChild *list = OpenList(*main, QStringLiteral(u"Zelvo0302 销售出库;标准单据"));
        ASSERT_NE(list, nullptr);
        if (!key.isEmpty()) {
            bool found = false;
            for (list->Cds1.first(); !found && !list->Cds1.eof();)
                found =
                    list->Cds1.fieldByName(QStringLiteral("VKI")).asString().compare(key, Qt::CaseInsensitive) == 0 ||
                    (list->Cds1.next(), false);
            ASSERT_TRUE(found);
        }
        bool shown = false;
        const vk::ScopedModalHook watch(BillOpenHook(
            boxes, shown,
            {.steps =
                 [&](TFBILL &bill) {
                     auto *kind = bill.findChild<vk::DbComboBox *>(QStringLiteral("TE11"));
                     auto *box = bill.findChild<QLineEdit *>(QStringLiteral("GetBillNo11"));
                     ASSERT_NE(kind, nullptr);
                     ASSERT_NE(box, nullptr);
                     kind->setFocus();
                     for (int i = 0; i < kind->count() && kind->currentText() != QStringLiteral(u"物料"); ++i)
                         QTest::keyClick(kind, Qt::Key_Down);
                     ASSERT_EQ(kind->currentText(), QStringLiteral(u"物料"));
                     box->setFocus();
                     steps(bill, *box);
                 },
             .answer = vk::ModalResult::No,
             .close = BillClose::IfStillOpen}));
        QTest::mouseClick(ListButton(*list, key.isEmpty() ? QStringLiteral(u"添加") : QStringLiteral(u"修改")),
                          Qt::LeftButton);
        ASSERT_TRUE(shown) << (boxes.empty() ? std::string() : boxes.back().toStdString());
    }

    static void Scan(QLineEdit &box, const QString &code)
    {
        QTest::keyClicks(&box, code);
        QTest::keyClick(&box, Qt::Key_Return);
    }
    // The keys of a scan queued as the scanner sends them, to arrive while the window is busy.
    static void QueueScan(QLineEdit &box, const QString &code)
    {
        for (const QChar c : code) {
            const int key = c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : c.unicode();
            QCoreApplication::postEvent(&box, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, QString(c)));
            QCoreApplication::postEvent(&box, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, QString(c)));
        }
        QCoreApplication::postEvent(&box, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
        QCoreApplication::postEvent(&box, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier));
    }
    static QStringList Items(TFBILL &bill)
    {
        vk::DataSet &lines = *bill.DetailDataSet(QStringLiteral("Cdss"));
        QStringList items;
        for (lines.first(); !lines.eof(); lines.next())
            items << lines.fieldByName(QStringLiteral("FItem")).asString();
        return items;
    }
    // Takes a customer in 客户 and a warehouse in 仓库 and presses 保存; the key of the bill.
    static QString SaveFor(TFBILL &bill, const QString &customer, const QString &stock)
    {
        for (auto *combo : bill.findChildren<vk::DbLookupCombo *>())
            if (combo->fieldName() == QLatin1String("FCustomer") || combo->fieldName() == QLatin1String("FStock")) {
                combo->setFocus();
                QTest::keyClicks(combo, combo->fieldName() == QLatin1String("FStock") ? stock : customer);
                QTest::keyClick(combo, Qt::Key_Return);
            }
        QTest::mouseClick(bill.ToolBar1->widgetForAction(bill.Action(QStringLiteral("ActSave"))), Qt::LeftButton);
        return bill.Cds1().fieldByName(QStringLiteral("VKI")).asString();
    }
    QStringList StoredItems(const QString &key)
    {
        return Column(QStringLiteral("SELECT FItem FROM SOOutStockEntry WHERE MASVKI = '") + key +
                      QStringLiteral("' ORDER BY FEntryID"));
    }

    Desktop desktop;
    std::unique_ptr<TFMain> main;
    QString code10, codeGone;
};

} // namespace

// Scans one after the other: a code of letters read in any case and with blanks around it, one the
// company does not know or no longer has, the same code twice in a row (pulled once), and a code of a line already
// on the bill after another code (a line of its own). The saved bill holds the lines as shown.
TEST_F(BarCodeScanRoad, ScansOneAfterTheOtherBecomeTheSavedLines)
{
    struct Step {
        QString code;
        QStringList items; // the bill's items after the scan
    };
    const QStringList i10{QStringLiteral("I0010")};
    const QStringList i10i75{QStringLiteral("I0010"), QStringLiteral("I0075")};
    const QStringList i10i75i10 = i10i75 + i10;
    const Step steps[] = {
        {code10, i10},
        {code10, i10},
        {QStringLiteral("ab-7731"), i10i75},
        {QStringLiteral("NO-SUCH-CODE"), i10i75},
        {codeGone, i10i75},
        {code10, i10i75i10},
        {code10, i10i75i10},
        {QStringLiteral(" ab-7731 "), i10i75i10 + QStringList{QStringLiteral("I0075")}},
    };
    QString key;
    QStringList shown;
    ScanInDelivery([&](TFBILL &bill, QLineEdit &box) {
        for (const Step &s : steps) {
            SCOPED_TRACE(s.code.toStdString());
            Scan(box, s.code);
            EXPECT_EQ(Items(bill), s.items);
            EXPECT_EQ(box.text(), QString());
        }
        shown = Items(bill);
        key = SaveFor(bill, QStringLiteral("C001"), QStringLiteral("W01"));
    });
    EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral(u"保存成功！")});
    EXPECT_EQ(StoredItems(key), shown);
}

// The scanner goes on while the pull of a code still waits for the server: fifty scans in one
// burst, two items in turn, all come while the first pull waits. Each is pulled on its own, in the
// order scanned, none lost or run into the code before it: fifty lines, saved.
TEST_F(BarCodeScanRoad, ScansWhileAPullWaitsArePulledEachOnItsOwn)
{
    QStringList items;
    QString key, last, left;
    ScanInDelivery([&](TFBILL &bill, QLineEdit &box) {
        // The burst is taken in the wait of the first code's pull, typed after it.
        for (int i = 1; i < 50; ++i)
            QueueScan(box, i % 2 ? QStringLiteral("AB-7731") : code10);
        Scan(box, code10);
        // Whatever the waits left posted arrives now.
        WaitFor([&] { return Items(bill).size() >= 50; }, 5000);
        items = Items(bill);
        last = bill.FLastBarCode;
        left = box.text();
        key = SaveFor(bill, QStringLiteral("C001"), QStringLiteral("W01"));
    });
    QStringList scanned;
    for (int i = 0; i < 50; ++i)
        scanned << (i % 2 ? QStringLiteral("I0075") : QStringLiteral("I0010"));
    EXPECT_EQ(items, scanned);
    EXPECT_EQ(left, QString());
    EXPECT_EQ(last, QStringLiteral("AB-7731"));
    EXPECT_EQ(StoredItems(key), scanned);
}

// The scanner goes on while the line of the code before is being made: the keys are taken in a
// wait of that line's handlers. Each code comes after that line, on a line of its own, in the
// order scanned; the line being made is made whole.
TEST_F(BarCodeScanRoad, ScansWhileALineIsBeingMadeComeAfterIt)
{
    // The next codes arrive as the first pulled line is appended, before its values are in.
    struct Burst : vk::DataSetObserver {
        QLineEdit *box = nullptr;
        QStringList codes;
        void dataSetChanged(vk::DataSet &ds, Change change, int) override
        {
            if (change == Change::StateChanged && ds.state() == vk::DataSetState::Insert)
                for (const QString &code : std::exchange(codes, {}))
                    Scan(*box, code);
        }
    } burst;
    QStringList items;
    QString key;
    ScanInDelivery([&](TFBILL &bill, QLineEdit &box) {
        vk::DataSet &lines = *bill.DetailDataSet(QStringLiteral("Cdss"));
        burst.box = &box;
        burst.codes = {QStringLiteral("AB-7731"), code10, QStringLiteral("AB-7731")};
        lines.addObserver(&burst);
        Scan(box, code10);
        lines.removeObserver(&burst);
        items = Items(bill);
        key = SaveFor(bill, QStringLiteral("C001"), QStringLiteral("W01"));
    });
    const QStringList scanned{QStringLiteral("I0010"), QStringLiteral("I0075"), QStringLiteral("I0010"),
                              QStringLiteral("I0075")};
    EXPECT_EQ(items, scanned);
    EXPECT_EQ(StoredItems(key), scanned);
    EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral(u"保存成功！")});
}

// A stored, unaudited 销售出库 opened by 修改: a scan adds its line behind the stored ones, and the
// save keeps them all.
TEST_F(BarCodeScanRoad, AScanInADeliveryOpenedToModifyAddsToItsStoredLines)
{
    const QString key = QStringLiteral("{C9D22950-EB25-F8A1-FC2E-6A591CE3BC0C}");
    const QStringList stored = StoredItems(key);
    ASSERT_FALSE(stored.isEmpty());
    QStringList shown;
    ScanInDelivery(
        [&](TFBILL &bill, QLineEdit &box) {
            Scan(box, code10);
            shown = Items(bill);
            QTest::mouseClick(bill.ToolBar1->widgetForAction(bill.Action(QStringLiteral("ActSave"))), Qt::LeftButton);
        },
        key);
    EXPECT_EQ(shown, stored + QStringList{QStringLiteral("I0010")});
    EXPECT_EQ(StoredItems(key), shown) << (boxes.empty() ? std::string() : boxes.back().toStdString());
    EXPECT_EQ(Column(QStringLiteral("SELECT CAST(FEntryID AS varchar(5)) FROM SOOutStockEntry WHERE MASVKI = '") + key +
                     QStringLiteral("' ORDER BY FEntryID")),
              QStringList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}));
}
