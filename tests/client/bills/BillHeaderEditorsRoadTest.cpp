// The header of bill windows opened from their lists as a user opens them: the bar-code box
// beside a source kind takes a scan, a file-path field opens and chooses files, a lookup follows
// the field it depends on, a third table shown one line at a time, and dates in a zone with
// daylight saving.
#include "ModuleFixture.h"
#include "BillOpenHook.h"

#include "bills/UBill.h"
#include "connection/LoginContext.h"
#include "dataset/Field.h"
#include "engine/GridExchange.h"
#include "forms/FileDialogs.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "grid/LookupDropDown.h"
#include "grid/RecordGrid.h"
#include "grid/editors/ChoiceEditors.h"
#include "grid/editors/DateEditors.h"
#include "grid/editors/TextEditors.h"
#include "support/ZoneRule.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QSet>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {

class BillHeaderEditorsRoad : public ModuleServer {
protected:
    // Opens the list, presses its button and runs the steps on the bill window it shows; the
    // steps leave the window themselves. Boxes are noted and answered with `answer`.
    void RunBill(TFMain &main, const QString &module, const QString &button, const std::function<void(TFBILL &)> &steps)
    {
        TFChild *list = OpenList(main, module);
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(list->Cds1.active());
        shown = false;
        watch = std::make_unique<vk::ScopedModalHook>(
            BillOpenHook(boxes, shown, {.steps = steps, .answer = answer, .close = BillClose::Never}));
        QToolButton *press = ListButton(*list, button);
        ASSERT_NE(press, nullptr);
        QTest::mouseClick(press, Qt::LeftButton);
        watch.reset();
        ASSERT_TRUE(shown) << (boxes.empty() ? std::string() : boxes.back().toStdString());
    }

    static void Save(TFBILL &bill)
    {
        QTest::mouseClick(bill.ToolBar1->widgetForAction(bill.Action(QStringLiteral("ActSave"))), Qt::LeftButton);
    }
    static void Leave(TFBILL &bill)
    {
        QTest::mouseClick(bill.ToolBar1->widgetForAction(bill.Action(QStringLiteral("ActClose"))), Qt::LeftButton);
    }
    // Types into a lookup and takes the row the text finds.
    static void Pick(vk::DbLookupCombo &combo, const QString &text)
    {
        combo.setFocus();
        QTest::keyClick(&combo, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(&combo, text);
        QTest::keyClick(&combo, Qt::Key_Return);
    }
    QString Text(const QString &sql) { return proxies.front()->GetVarDB(COMPANIES, sql).toString(); }
    // The header's date editor of a field.
    static vk::DbDateTimeEdit *DateEditor(TFBILL &bill, const char *field)
    {
        for (auto *e : bill.findChildren<vk::DbDateTimeEdit *>())
            if (e->fieldName().compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
                return e;
        return nullptr;
    }

    std::unique_ptr<vk::ScopedModalHook> watch;
    vk::ModalResult answer = vk::ModalResult::No;
    bool shown = false;
};

} // namespace

// 销售出库's source kind has a scanner's box beside it: the code of an item typed into it and
// ended with Enter brings the item in as a line, and the box is empty for the next scan.
TEST_F(BillHeaderEditorsRoad, TheBarCodeBoxBesideTheSourceKindPullsTheScannedItem)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    const QString code = Text(QStringLiteral("SELECT FBarCode FROM Item WHERE FNumber = 'I0010'"));
    ASSERT_FALSE(code.isEmpty());
    QStringList items;
    RunBill(main, QStringLiteral(u"Zelvo0302 销售出库;标准单据"), QStringLiteral(u"添加"), [&](TFBILL &bill) {
        auto *kind = bill.findChild<vk::DbComboBox *>(QStringLiteral("TE11"));
        auto *box = bill.findChild<QLineEdit *>(QStringLiteral("GetBillNo11"));
        ASSERT_NE(kind, nullptr);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isVisible());
        EXPECT_GT(box->x(), kind->x() + kind->width());
        // The kind 物料 is chosen with the arrows, then the code scanned into the box.
        kind->setFocus();
        for (int i = 0; i < kind->count() && kind->currentText() != QStringLiteral(u"物料"); ++i)
            QTest::keyClick(kind, Qt::Key_Down);
        ASSERT_EQ(kind->currentText(), QStringLiteral(u"物料"));
        box->setFocus();
        QTest::keyClicks(box, code);
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(box->text(), QString());
        vk::DataSet &lines = *bill.DetailDataSet(QStringLiteral("Cdss"));
        for (lines.first(); !lines.eof(); lines.next())
            items << lines.fieldByName(QStringLiteral("FItem")).asString();
        bill.Action(QStringLiteral("ActClose"))->trigger();
    });
    EXPECT_EQ(items, QStringList{QStringLiteral("I0010")});
}

// 采购订单's 合同文件 is a file path: a double click chooses a file, which the saved bill keeps; a
// click opens it, and a path that would run a program is asked about before it is started.
TEST_F(BillHeaderEditorsRoad, AFilePathFieldChoosesOnDoubleClickAndOpensOnClick)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    QStringList opened;
    const vk::DocumentOpener before = vk::setDocumentOpener([&](const QString &file) {
        opened << file;
        return true;
    });
    const QString contractFile = QStringLiteral("/srv/contracts/C-17.pdf");
    QString chosen = contractFile;
    vk::ScopedFileDialogHook files([&](const vk::FileDialogRequest &) { return std::optional<QString>(chosen); });
    answer = vk::ModalResult::Yes;
    QString key;
    RunBill(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"), QStringLiteral(u"修改"), [&](TFBILL &bill) {
        key = bill.Cds1().fieldByName(QStringLiteral("VKI")).asString();
        auto *contract = bill.findChild<vk::DbTextEdit *>(QStringLiteral("TE12"));
        ASSERT_NE(contract, nullptr);
        // An empty path opens nothing; the double click chooses and opens nothing.
        QTest::mouseClick(contract, Qt::LeftButton);
        QTest::mouseDClick(contract, Qt::LeftButton);
        EXPECT_EQ(contract->text(), contractFile);
        EXPECT_TRUE(opened.isEmpty());
        QTest::mouseClick(contract, Qt::LeftButton);
        EXPECT_EQ(opened, QStringList{contractFile});
        Save(bill);
        // A program: the question first (answered Yes), then it starts. Not saved.
        chosen = QStringLiteral("/tmp/run.sh");
        QTest::mouseDClick(contract, Qt::LeftButton);
        opened.clear();
        boxes.clear();
        QTest::mouseClick(contract, Qt::LeftButton);
        EXPECT_EQ(opened, QStringList{chosen});
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes.front().contains(chosen));
        Leave(bill);
    });
    vk::setDocumentOpener(before);
    EXPECT_EQ(Text(QStringLiteral("SELECT FContract FROM POOrder WHERE VKI = '") + key + QLatin1Char('\'')),
              contractFile);
}

// A lookup whose list depends on another header field follows it: with the salesman's list
// linked to the department, the list holds the chosen department's staff, and changes with it.
// A salesman list that opens filtered shows only the bill's own salesman until it drops down.
TEST_F(BillHeaderEditorsRoad, AHeaderLookupFollowsTheFieldItDependsOn)
{
    Sql(QStringLiteral("DEMOSYS"),
        QStringLiteral("UPDATE TClassBillEntry SET FMaster = 'Ds1', FIndexField = 'FDept', FMasterField = 'FDept' "
                       "WHERE FID = 201 AND FTableType = 'FTableName' AND FFiled = 'FEmp'"));
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    const int staffD02 = Text(QStringLiteral("SELECT COUNT(*) FROM Emp WHERE FDept = 'D02'")).toInt();
    const int staffD01 = Text(QStringLiteral("SELECT COUNT(*) FROM Emp WHERE FDept = 'D01'")).toInt();
    ASSERT_GT(staffD02, 0);
    ASSERT_GT(staffD01, 0);
    // The departments of the rows the open list offers.
    const auto offered = [](vk::DbLookupCombo &emp) {
        QSet<QString> depts;
        vk::DataSet &list = *emp.lookup().list;
        for (list.first(); !list.eof(); list.next())
            depts.insert(list.fieldByName(QStringLiteral("FDept")).asString());
        return depts;
    };
    QString key, picked;
    RunBill(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"), QStringLiteral(u"修改"), [&](TFBILL &bill) {
        key = bill.Cds1().fieldByName(QStringLiteral("VKI")).asString();
        auto *dept = bill.findChild<vk::DbLookupCombo *>(QStringLiteral("TE5"));
        auto *emp = bill.findChild<vk::DbLookupCombo *>(QStringLiteral("TE6"));
        ASSERT_NE(dept, nullptr);
        ASSERT_NE(emp, nullptr);
        Pick(*dept, QStringLiteral("D02"));
        EXPECT_EQ(bill.Cds1().fieldByName(QStringLiteral("FDept")).asString(), QStringLiteral("D02"));
        emp->setFocus();
        emp->showDropDown();
        EXPECT_EQ(emp->dropDown()->rowCount(), staffD02);
        EXPECT_EQ(offered(*emp), QSet<QString>{QStringLiteral("D02")});
        // The user takes the row the arrow highlights.
        QTest::keyClick(emp, Qt::Key_Down);
        picked = emp->dropDown()->currentKey().toString();
        QTest::keyClick(emp, Qt::Key_Return);
        EXPECT_EQ(bill.Cds1().fieldByName(QStringLiteral("FEmp")).asString(), picked);
        Pick(*dept, QStringLiteral("D01"));
        emp->setFocus();
        emp->showDropDown();
        EXPECT_EQ(emp->dropDown()->rowCount(), staffD01);
        EXPECT_EQ(offered(*emp), QSet<QString>{QStringLiteral("D01")});
        emp->closeDropDown();
        // Back to D02, whose salesman stays chosen, and saved.
        Pick(*dept, QStringLiteral("D02"));
        Save(bill);
        Leave(bill);
    });
    EXPECT_EQ(Text(QStringLiteral("SELECT FDept FROM POOrder WHERE VKI = '") + key + QLatin1Char('\'')),
              QStringLiteral("D02"));
    EXPECT_EQ(Text(QStringLiteral("SELECT FEmp FROM POOrder WHERE VKI = '") + key + QLatin1Char('\'')), picked);
    EXPECT_EQ(Text(QStringLiteral("SELECT FDept FROM Emp WHERE FNumber = '") + picked + QLatin1Char('\'')),
              QStringLiteral("D02"));
}

// A salesman list whose script opens it filtered shows only the bill's own salesman until it is
// dropped down, when every salesman shows.
TEST_F(BillHeaderEditorsRoad, AnOpenFilteredLookupHoldsTheBillsOwnValueUntilDroppedDown)
{
    Sql(QStringLiteral("DEMOSYS"),
        QStringLiteral("UPDATE TClassBillEntry SET DBLookupComboboxEhUpdateData = 'OnEditOpenFiltered();' "
                       "WHERE FID = 201 AND FTableType = 'FTableName' AND FFiled = 'FEmp'"));
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    int before = -1, open = -1;
    QString own, listed;
    RunBill(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"), QStringLiteral(u"修改"), [&](TFBILL &bill) {
        auto *emp = bill.findChild<vk::DbLookupCombo *>(QStringLiteral("TE6"));
        ASSERT_NE(emp, nullptr);
        vk::DataSet &list = *emp->lookup().list;
        before = list.recordCount();
        own = bill.Cds1().fieldByName(QStringLiteral("FEmp")).asString();
        listed = list.isEmpty() ? QString() : list.fieldByName(QStringLiteral("FNumber")).asString();
        emp->setFocus();
        emp->showDropDown();
        open = emp->dropDown()->rowCount();
        emp->closeDropDown();
        Leave(bill);
    });
    EXPECT_EQ(before, 1);
    EXPECT_EQ(listed, own);
    EXPECT_EQ(open, Text(QStringLiteral("SELECT COUNT(*) FROM Emp")).toInt());
}

// With the module's VFCdss3 set, the third table shows one line at a time in the vertical grid,
// read-only, with the columns the plain grid would have had; the plain grid stays hidden.
TEST_F(BillHeaderEditorsRoad, TheThirdTableShowsInTheVerticalGridWhenTheModuleSaysSo)
{
    Sql(QStringLiteral("DEMOSYS"), QStringLiteral("UPDATE TClassBill SET VFCdss3 = 1 WHERE FNumber = 'Zelvo0604'"));
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    QStringList titles;
    bool plainShown = true, verticalShown = false, editable = true;
    RunBill(main, QStringLiteral(u"Zelvo0604 开料单;标准单据"), QStringLiteral(u"添加"), [&](TFBILL &bill) {
        plainShown = bill.FCdss3->isVisible();
        verticalShown = bill.VFCdss3->isVisible();
        editable = bill.VFCdss3->editTriggers() != QAbstractItemView::NoEditTriggers;
        EXPECT_EQ(bill.VFCdss3->dataSet(), bill.DetailDataSet(QStringLiteral("Cdss3")));
        for (int i = 0; i < bill.VFCdss3->columns().count(); ++i)
            if (bill.VFCdss3->columns().at(i).visible)
                titles << bill.VFCdss3->columns().at(i).title;
        Leave(bill);
    });
    EXPECT_FALSE(plainShown);
    EXPECT_TRUE(verticalShown);
    EXPECT_FALSE(editable);
    // The rows of the vertical grid are the table's defined columns, by their captions.
    const QString captions = Text(QStringLiteral("SELECT COUNT(*) FROM [DEMOSYS].dbo.TClassBillEntry e INNER JOIN "
                                                 "[DEMOSYS].dbo.TClassBill t ON t.FID = e.FID WHERE t.FNumber = "
                                                 "'Zelvo0604' AND e.FTableType = 'FCdss3' AND e.FIsEditer = 1"));
    EXPECT_EQ(titles.size(), captions.toInt());
    EXPECT_FALSE(titles.isEmpty());
}

// In a zone with daylight saving, a date-time typed onto the hour the clocks skip is saved as
// typed, and a stored time in that hour that the user does not touch is saved unchanged.
TEST_F(BillHeaderEditorsRoad, ADateOnTheSkippedHourIsSavedAsTyped)
{
    const ZoneRule zone(ZoneRule::kEastern); // clocks go on at 02:00 on 2027-03-14
    Sql(QStringLiteral("DEMOSYS"),
        QStringLiteral("UPDATE TClassBillEntry SET FFormatStr = 'yyyy-mm-dd hh:nn:ss' "
                       "WHERE FID = 201 AND FTableType = 'FTableName' AND FFiled = 'FDate'"));
    Sql(QStringLiteral("DEMODATA"),
        QStringLiteral("UPDATE POOrder SET FDate = '2027-03-13 02:30', SCRUTIME = '2027-03-14 02:30:15'"));
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    QString key, shown;
    RunBill(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"), QStringLiteral(u"修改"), [&](TFBILL &bill) {
        key = bill.Cds1().fieldByName(QStringLiteral("VKI")).asString();
        vk::DbDateTimeEdit *date = DateEditor(bill, "FDate");
        ASSERT_NE(date, nullptr);
        shown = date->text();
        date->setFocus();
        date->setSelectedSection(QDateTimeEdit::DaySection);
        QTest::keyClicks(date, QStringLiteral("14"));
        QTest::keyClick(date, Qt::Key_Tab);
        Save(bill);
        Leave(bill);
    });
    EXPECT_EQ(shown, QStringLiteral("2027-03-13 02:30:00"));
    const QString row = QStringLiteral(" FROM POOrder WHERE VKI = '") + key + QLatin1Char('\'');
    EXPECT_EQ(Text(QStringLiteral("SELECT CONVERT(varchar(23), FDate, 121)") + row),
              QStringLiteral("2027-03-14 02:30:00.000"));
    EXPECT_EQ(Text(QStringLiteral("SELECT CONVERT(varchar(23), SCRUTIME, 121)") + row),
              QStringLiteral("2027-03-14 02:30:15.000"));
    EXPECT_EQ(Text(QStringLiteral("SELECT COUNT(*) FROM POOrder WHERE FDate = '2027-03-13 02:30'")).toInt() + 1,
              Text(QStringLiteral("SELECT COUNT(*) FROM POOrder")).toInt());
}

// A date picked from the header's calendar, dropped down by a click on the editor's arrow: the
// editor is marked open while the calendar shows, the day moved to with the keys is taken with
// Enter, and the toolbar's save stores it.
TEST_F(BillHeaderEditorsRoad, ADatePickedFromTheCalendarIsSaved)
{
    Sql(QStringLiteral("DEMODATA"), QStringLiteral("UPDATE POOrder SET FDate = '2027-05-10'"));
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    QString key;
    int openTag = -1, closedTag = -1;
    RunBill(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"), QStringLiteral(u"修改"), [&](TFBILL &bill) {
        key = bill.Cds1().fieldByName(QStringLiteral("VKI")).asString();
        vk::DbDateTimeEdit *date = DateEditor(bill, "FDate");
        ASSERT_NE(date, nullptr);
        QTest::mouseClick(date, Qt::LeftButton, {}, QPoint(date->width() - 4, date->height() / 2));
        auto *calendar = date->findChild<QCalendarWidget *>();
        ASSERT_NE(calendar, nullptr);
        ASSERT_TRUE(calendar->isVisible());
        openTag = vk::controlTag(date);
        QWidget *days = QApplication::focusWidget();
        ASSERT_NE(days, nullptr);
        QTest::keyClick(days, Qt::Key_Right);
        QTest::keyClick(days, Qt::Key_Return);
        EXPECT_FALSE(calendar->isVisible());
        closedTag = vk::controlTag(date);
        EXPECT_EQ(date->date(), QDate(2027, 5, 11));
        Save(bill);
        Leave(bill);
    });
    EXPECT_EQ(openTag, vk::kDroppedDownTag);
    EXPECT_EQ(closedTag, 0);
    EXPECT_EQ(Text(QStringLiteral("SELECT CONVERT(varchar(10), FDate, 121) FROM POOrder WHERE VKI = '") + key +
                   QLatin1Char('\'')),
              QStringLiteral("2027-05-11"));
}
