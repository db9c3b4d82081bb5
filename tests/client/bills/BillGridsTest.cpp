// The bill window's detail grids opened from the standard-bill list of the
// demo's 采购订单: lookups and their drop-downs, the user's grid layout,
// stored queries and file-path cells.
#include "ModuleFixture.h"
#include "BillOpenHook.h"

#include "bills/UBill.h"
#include "connection/LoginContext.h"
#include "dataset/Field.h"
#include "engine/BillQuery.h"
#include "engine/GridExchange.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"

#include <QAction>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <set>

namespace {

// Tests the detail grids of a purchase-order bill window opened from its standard-bill list, plus
// the bill's query-text, dataset-lookup and formula helpers. OpenOrder builds a new desktop and
// main window, opens the list, and records the first order's VKI key. It then installs a modal
// hook that runs the test's inspection while the bill is shown and answers boxes with `answer`,
// and clicks the named toolbar button. Most tests change the demo databases with Sql first, so the
// bill reads that state when it opens. The inspecting lambdas only capture values, and the checks
// against database counts run after the window has gone.
class BillGrids : public ModuleServer {
protected:
    // Opens the first order by the list's button, lets the test read the
    // window while it is up, then leaves it by "退出".
    void OpenOrder(const QString &button, const std::function<void(TFBILL &)> &inspect)
    {
        // The desktop and proxy are replaced on every call, so each open inside a loop starts from
        // its own desktop, and `proxy` stays usable for queries after the window closes.
        desktop = NewDesktop();
        proxy = desktop.proxy;
        TFMain main(QStringLiteral(u"演示公司"), ShellLink{desktop.proxy, desktop.tcp.get()});
        main.show();
        TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
        ASSERT_NE(orders, nullptr);
        // The key comes from the list's current record before the click; the filter and
        // distinct-item expectations are built from it.
        key = orders->Cds1.fieldByName(QStringLiteral("VKI")).asString();
        bool shown = false;
        // The hook is in place before the click so it is active when the bill window opens; it
        // sets `shown` and collects every box text into `boxes`.
        vk::ScopedModalHook watch(
            BillOpenHook(boxes, shown, {.steps = inspect, .answer = answer, .show = BillShow::AsOpened}));
        QToolButton *b = nullptr;
        // Every tool button is scanned and a later match overwrites an earlier one, so the last
        // button whose action text starts with `button` is clicked.
        for (QToolButton *t : orders->ToolBar1->findChildren<QToolButton *>())
            if (t->defaultAction() && t->defaultAction()->text().startsWith(button))
                b = t;
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
        // On failure the last box text, if there is one, is printed to show what the user was told
        // instead.
        ASSERT_TRUE(shown) << (boxes.empty() ? std::string() : boxes.back().toStdString());
    }

    // Callers assert the returned index is non-negative before they use it.
    static int ColumnOf(vk::DataGrid &grid, const QString &field) { return grid.columns().indexOfField(field); }

    Desktop desktop;
    TKQW *proxy = nullptr;
    QString key;
    // A value set by a test stays in force for every later OpenOrder in that test.
    vk::ModalResult answer = vk::ModalResult::Yes;
};

} // namespace

TEST_F(BillGrids, KeyLookupKeepsAllRowsUpToAThousandAndOnlyTheBillsRowsBeyond)
{
    // The demo's items run from I0001 to past I1000; the bills use only the first ones.
    struct Case {
        int items;
        bool partial;
    };
    // The cases run in this order because the deletion can only shrink the table: first down to
    // I1001, then down to I1000. Reversed, both runs would see 1000 items.
    for (const Case c : {Case{1001, true}, Case{1000, false}}) {
        SCOPED_TRACE(c.items);
        Sql(QStringLiteral("DEMODATA"),
            QStringLiteral("DELETE FROM Item WHERE FNumber > 'I%1'").arg(c.items, 4, 10, QLatin1Char('0')));
        int all = 0, used = 0, lines = 0;
        QString filter, shownName, itemName;
        QList<vk::DropDownColumn> dropDown;
        int dropDownWidth = 0;
        OpenOrder(QStringLiteral(u"修改"), [&](TFBILL &bill) {
            vk::DataSet *list = bill.FindDataSet(QStringLiteral("TCFItem102"));
            vk::DataSet *full = bill.FindDataSet(QStringLiteral("KeyTCFItem102"));
            ASSERT_TRUE(list && full);
            all = full->recordCount();
            used = list->recordCount();
            filter = list->filter();
            lines = bill.FCdss->dataSet()->recordCount();
            itemName = bill.FCdss->dataSet()->fieldByName(QStringLiteral("FItem")).asString();
            shownName = bill.FCdss->dataSet()->fieldByName(QStringLiteral("LookupFItem")).asString();
            const int at = ColumnOf(*bill.FCdss, QStringLiteral("FItem"));
            ASSERT_GE(at, 0);
            const vk::GridColumn &col = bill.FCdss->columns().at(at);
            // The drop-down lists the full table.
            EXPECT_EQ(col.lookup.list, full);
            // The definition's editable rows, nothing more: 行号 物料 数量 单价 金额 备注.
            EXPECT_EQ(bill.FCdss->columns().count(), 6);
            dropDown = col.lookup.dropDownColumns;
            dropDownWidth = col.lookup.dropDownWidth;
        });
        // Counted after the window has closed, through the fixture's proxy.
        const int items = proxy->GetVarDB(COMPANIES, QStringLiteral("select count(*) from Item")).toInt();
        EXPECT_EQ(all, items);
        EXPECT_EQ(items, c.items);
        // Beyond a thousand items, the bound list holds one row per distinct item on this order's
        // lines.
        if (c.partial)
            EXPECT_EQ(used, proxy
                                ->GetVarDB(COMPANIES, QStringLiteral("select count(distinct FItem) from POOrderEntry "
                                                                     "where MASVKI='") +
                                                          key + "'")
                                .toInt());
        else
            EXPECT_EQ(used, items);
        EXPECT_GT(lines, 0);
        // The filter text is compared exactly, including the leading " and" and both double
        // spaces.
        EXPECT_EQ(filter, QStringLiteral(" and not FNumber IN (SELECT FItem FROM POOrderEntry where  MASVKI = '") +
                              key + QStringLiteral("'  )"));
        // The lookup field of the first line must show the FName of that line's FItem.
        EXPECT_EQ(shownName,
                  proxy->GetVarDB(COMPANIES, QStringLiteral("select FName from Item where FNumber='") + itemName + "'")
                      .toString());
        ASSERT_EQ(dropDown.size(), 3);
        EXPECT_EQ(dropDown[0].field, QStringLiteral("FNumber"));
        EXPECT_EQ(dropDown[0].width, 160);
        EXPECT_EQ(dropDown[1].width, 320);
        EXPECT_EQ(dropDown[2].width, 320);
        EXPECT_EQ(dropDownWidth, 800);
    }
}

TEST_F(BillGrids, TheUsersLayoutOrdersHidesAndWidensColumnsAndOverridesTheDefinitionsWidth)
{
    // Inserts a layout row for user AD on module Zelvo0201. FIndex selects the field, FWidth its
    // width, ColIndex its position and FDisplay whether it shows.
    auto row = [&](const QString &grid, int fieldIndex, int width, int colIndex, int display) {
        Sql("DEMODATA", QStringLiteral("INSERT INTO GridSeting (UserID, Moduleid, FromType, GridName, FieldName, "
                                       "DisplayName, FIndex, FWidth, ColIndex, UserRight, FDisplay) VALUES ('AD', "
                                       "'Zelvo0201', N'单据Bill', '%1', 'F', N'F', %2, %3, %4, 1, %5)")
                            .arg(grid)
                            .arg(fieldIndex)
                            .arg(width)
                            .arg(colIndex)
                            .arg(display));
    };
    row(QStringLiteral("FCdss"), 8, 210, 0, 1);  // 备注 first and wider
    row(QStringLiteral("FCdss"), 6, 300, 99, 0); // 单价 past the end: last and hidden
    row(QStringLiteral("FNoGrid"), 4, 50, 0, 1); // no such grid
    // Neither this row nor the FNoGrid row may add or move a column, so the count below stays at
    // the definition's six.
    row(QStringLiteral("FCdss"), 77, 50, 0, 1);  // no such column
    OpenOrder(QStringLiteral(u"修改"), [&](TFBILL &bill) {
        const vk::GridColumns &cols = bill.FCdss->columns();
        ASSERT_EQ(cols.count(), 6);
        EXPECT_EQ(cols.at(0).fieldName, QStringLiteral("FNote"));
        EXPECT_EQ(cols.at(0).width, 210);
        EXPECT_TRUE(cols.at(0).visible);
        EXPECT_EQ(cols.at(5).fieldName, QStringLiteral("FPrice"));
        // Both the column's flag and the view's hidden state are checked, since either could be
        // set without the other.
        EXPECT_FALSE(cols.at(5).visible);
        EXPECT_TRUE(bill.FCdss->isColumnHidden(5));
    });
}

TEST(BillQueryText, PutsQuotedHeaderValuesAndValueListsLongestNamesFirst)
{
    // DBNAME is global; its value replaces the [DBNAME] marker in the first case.
    DBNAME = QStringLiteral("DEMOSYS");
    vk::DataSet header;
    header.createDataSet({{"FCust", vk::FieldType::String, 20},
                          {"FCustName", vk::FieldType::String, 20},
                          {"FDate", vk::FieldType::DateTime}});
    header.appendRecord({"O'Brien", "x", QDateTime(QDate(2024, 3, 5), QTime(0, 0))});
    vk::DataSet lines;
    lines.createDataSet({{"FItem", vk::FieldType::String, 20}});
    lines.appendRecord({"A1"});
    lines.appendRecord({"B'2"});
    vk::DataSet none;
    none.createDataSet({{"FItem", vk::FieldType::String, 20}});
    // SetFileds lists header fields up to its empty entry. SetFiledIns names FItem as a field
    // whose values come from the list dataset as a comma-separated list.
    const QString script = QStringLiteral("QueryBill:Q1,SetFileds:FCust/FCustName/FDate//FItem,SetFiledIns:FItem,");
    struct Case {
        const vk::DataSet *list;
        QString query, expected;
    };
    // Longer names are replaced first. If :FCust went before :FCustName, the text would become
    // 'O''Brien'Name. Single quotes in values are doubled, and the date is written as 'yyyy-MM-dd
    // hh:mm:ss'. An empty list becomes NULL.
    const Case cases[] = {
        {&lines, "select * from [DBNAME].dbo.t where c=:FCust and n=:FCustName and d>=:FDate and i in (:FItem)",
         "select * from [DEMOSYS].dbo.t where c='O''Brien' and n='x' and d>='2024-03-05 00:00:00' and i in "
         "('A1','B''2')"},
        {&none, "select * from t where i in (:FItem)", "select * from t where i in (NULL)"},
        // A placeholder the stored text already quotes: the value stays inside that literal.
        {&lines, "select * from t where c like '%:FCust%' -- ':FItem'",
         "select * from t where c like '%O''Brien%' -- ':FItem'"},
        // The scan of SetFileds stops at its empty entry: FItem is not a header value.
        {nullptr, "select :FItem", "select :FItem"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BillQueryText(c.query, script, &header, c.list), c.expected);
}

TEST_F(BillGrids, AClickOnAFilePathCellOpensTheDocumentAndAsksBeforeAProgram)
{
    // The IsFileText() script on the detail grid's FNote column makes its cells file paths.
    Sql(QStringLiteral("DEMOSYS"),
        QStringLiteral("UPDATE TClassBillEntry SET DBLookupComboboxEhUpdateData = "
                       "'IsFileText()' WHERE FID = 201 AND FTableType = 'FCdss' AND FFiled = 'FNote'"));
    QStringList opened;
    // A recorder replaces the desktop opener and reports success; the previous opener is put back
    // after the loop.
    const vk::DocumentOpener old = vk::setDocumentOpener([&](const QString &f) {
        opened << f;
        return true;
    });
    struct Case {
        QString path;
        vk::ModalResult answer;
        bool opens, asks;
    };
    // Only what the desktop shows in a viewer opens without a question.
    const Case cases[] = {
        {"/tmp/plan.txt", vk::ModalResult::No, true, false},  {"/tmp/Plan.PDF", vk::ModalResult::No, true, false},
        {"/tmp/plan.xlsx", vk::ModalResult::No, true, false}, {"/tmp/photo.jpg", vk::ModalResult::No, true, false},
        {"/tmp/setup.sh", vk::ModalResult::No, false, true},  {"/tmp/setup.sh", vk::ModalResult::Yes, true, true},
        {"/tmp/tool.jar", vk::ModalResult::No, false, true},  {"/tmp/setup.run", vk::ModalResult::No, false, true},
        {"/tmp/setup.bin", vk::ModalResult::No, false, true}, {"/tmp/page.js", vk::ModalResult::No, false, true},
        {"/tmp/clean.ps1", vk::ModalResult::No, false, true}, {"/tmp/plan.xlsm", vk::ModalResult::No, false, true},
        {"/tmp/readme", vk::ModalResult::No, false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Every order line gets the path, so whichever line comes first shows it.
        Sql(QStringLiteral("DEMODATA"), QStringLiteral("UPDATE POOrderEntry SET FNote = '%1'").arg(c.path));
        opened.clear();
        boxes.clear();
        answer = c.answer;
        OpenOrder(QStringLiteral(u"修改"), [&](TFBILL &bill) {
            vk::DataGrid &g = *bill.FCdss;
            const int at = g.columns().indexOfField(QStringLiteral("FNote"));
            ASSERT_GE(at, 0);
            // The grid is widened so the FNote cell lies inside the viewport; otherwise the click
            // at its rectangle's centre could miss it.
            g.resize(1200, 400);
            QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.visualRect(g.model()->index(0, at)).center());
        });
        EXPECT_EQ(opened, c.opens ? QStringList{c.path} : QStringList{});
        // A question is recognised by the 可执行文件 text in any box collected during the open.
        const bool asked = std::any_of(boxes.begin(), boxes.end(),
                                       [](const QString &b) { return b.contains(QStringLiteral(u"可执行文件")); });
        EXPECT_EQ(asked, c.asks);
    }
    vk::setDocumentOpener(old);
}

TEST_F(BillGrids, DetailNamesFindTheirDatasetAndGridOnlyAsSpelled)
{
    // A bare TFBILL, with no desktop or open bill, is enough for the name lookups.
    TFBILL bill;
    const char *details[] = {"Cdss", "Cdss2", "Cdss3", "Cdss4", "Cdss5", "Cdss6"};
    std::set<vk::DataSet *> seen;
    for (const char *d : details) {
        const QString name = QString::fromLatin1(d);
        vk::DataSet *ds = bill.DetailDataSet(name);
        ASSERT_NE(ds, nullptr) << d;
        EXPECT_EQ(ds->name, name);
        EXPECT_EQ(bill.FindDataSet(name), ds);
        ASSERT_NE(bill.DetailGridFor(*ds), nullptr) << d;
        // Each detail's grid is named by the dataset's name with an F prefix.
        EXPECT_EQ(bill.DetailGridFor(*ds)->objectName(), QLatin1Char('F') + name);
        seen.insert(ds);
    }
    EXPECT_EQ(seen.size(), 6u);
    // Only exact spellings match: case, a trailing space, an Arabic-Indic digit, a full-width
    // letter, an F prefix, a missing or extra letter and an empty name all give no dataset and no
    // grid.
    for (const char16_t *spelled : {u"Cdss1", u"Cdss7", u"Cdss0", u"Cdss22", u"cdss", u"CDSS", u"Cdss ", u"Cds1",
                                    u"Cdsx", u"Cds", u"", u"Cdsss", u"Cdss\u0662", u"Ｃdss", u"FCdss"}) {
        const QString name = QString::fromUtf16(spelled);
        EXPECT_EQ(bill.DetailDataSet(name), nullptr) << name.toStdString();
        vk::DataSet other;
        other.name = name;
        EXPECT_EQ(bill.DetailGridFor(other), nullptr) << name.toStdString();
    }
    // FindDataSet also reaches the header dataset Cds1, which is not a detail.
    EXPECT_EQ(bill.FindDataSet(QStringLiteral("Cds1")), &bill.Cds1());
}

TEST_F(BillGrids, AFormulaIsReadFromTheDefinitionsSetLastMade)
{
    TFBILL bill;
    // A new dataset named CDS is added on each pass. FindDataSet must return the newest one, and
    // LineFormula must read the FLookUpFileds text from it for the FCdss row of FQty. Each pass
    // therefore expects its own formula.
    for (const char *text : {"FAmount=FQty*2;", "FAmount=FQty*3;", "FAmount=FQty*4;"}) {
        vk::DataSet &cds = bill.AddDataSet(QStringLiteral("CDS"));
        cds.createDataSet({{QStringLiteral("FTableType"), vk::FieldType::String, 20},
                           {QStringLiteral("FFiled"), vk::FieldType::String, 20},
                           {QStringLiteral("FLookUpFileds"), vk::FieldType::String, 200}});
        cds.appendRecord({QStringLiteral("FCdss"), QStringLiteral("FQty"), QString::fromLatin1(text)});
        EXPECT_EQ(bill.FindDataSet(QStringLiteral("CDS")), &cds);
        EXPECT_EQ(bill.LineFormula(*bill.DetailDataSet(QStringLiteral("Cdss")), QStringLiteral("FQty")),
                  QString::fromLatin1(text));
    }
}
