// Stock figures of detail lookups ("GetStorBefore(", "SetStorFrom(") and the
// bill's parameter page: the statement and the formula on their own, then the
// demo's 销售出库 and 销售订单 opened from their lists.
#include "ModuleFixture.h"
#include "BillOpenHook.h"

#include "bills/UBill.h"
#include "connection/LoginContext.h"
#include "dataset/Field.h"
#include "engine/BillLookups.h"
#include "engine/BillParamPanel.h"
#include "engine/BillStockLookups.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "grid/editors/ChoiceEditors.h"
#include "print/UnitPub.h"

#include <QAction>
#include <QLocale>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {

// The argument string the statement test reads, as key:value pairs. The expected SQL shows how
// each one is used: StorBillKeys is the stock-side key in the ON clause, SrurceKeys is the
// bill-side key, SrurceType is the alias of the summed subquery, UpdateField and SrurceField are
// the quantity columns, UpdateType is the operator between them, and SrurceMASField is the column
// matched against the bill key.
const QString Args = QStringLiteral("StorBillKeys:FMaterialID,SrurceKeys:FItem,SrurceType:FCdss,UpdateField:FQty,"
                                    "SrurceField:FQty,UpdateType:+,SrurceMASField:MASVKI,SrurceFilter:,");

// With one quantity field, the statement left-joins a per-item SUM of the bill's lines onto the
// stock table. It adds that sum through ISNULL(...,0), so items without lines keep their stock. It
// then drops rows whose result is zero. For example, stock 10 and lines summing to 3 give 13 with
// "+".
TEST(StorBeforeSql, OneQuantityJoinsTheBillsSumsAndKeepsRowsNotZero)
{
    // FStock and FMaterialID are not update fields, so they come out as bracketed, table-prefixed
    // columns. FQty becomes the arithmetic expression under its own alias. The key '{K}' appears
    // only inside quotes in the MASVKI condition.
    EXPECT_EQ(
        StorBeforeSql(Args, QStringLiteral("ICInventory"),
                      {QStringLiteral("FStock"), QStringLiteral("FMaterialID"), QStringLiteral("FQty")},
                      QStringLiteral("SOOutStockEntry"), QStringLiteral("{K}")),
        QStringLiteral("SELECT ICInventory.[FStock],ICInventory.[FMaterialID],ICInventory.FQty+ISNULL(FCdss.FQty,0) "
                       "AS FQty FROM ICInventory LEFT JOIN (SELECT FItem,SUM(FQty) AS FQty FROM SOOutStockEntry "
                       "WHERE     (MASVKI ='{K}') GROUP BY FItem) AS FCdss ON ICInventory.FMaterialID=FCdss.FItem "
                       "where ICInventory.FQty+ISNULL(FCdss.FQty,0)<>0"));
}

TEST(StorBeforeSql, KeysAndNamesCannotBreakTheStatement)
{
    // The bill key is a quoted value, also where the addition names it; the
    // stock table's own column names are bracketed.
    const QString args = QStringLiteral("StorBillKeys:FMaterialID/FBatchNo,SrurceKeys:FItem/FBatchNo,SrurceType:FCdss,"
                                        "UpdateField:FQty/FQty2,SrurceField:FQty/FQty2,UpdateType:-,"
                                        "SrurceMASField:MASVKI,SrurceFilter: AND FQty>0,SrurceSQLAdd: %s AS K/ FItem,");
    // The column "Batch No]" must come out as [Batch No]]], with the closing bracket doubled. The
    // key a'b must come out as 'a''b' in both the SrurceSQLAdd text (where %s stands) and the
    // WHERE. Keys separated by '/' join pairwise with "and". Two update fields give two SUMs and
    // an "or" in the final filter. SrurceFilter is appended after the key condition.
    const QString sql = StorBeforeSql(args, QStringLiteral("ICInventory"),
                                      {QStringLiteral("Batch No]"), QStringLiteral("FQty"), QStringLiteral("FQty2")},
                                      QStringLiteral("SOOutStockEntry"), QStringLiteral("a'b"));
    EXPECT_EQ(sql.toStdString(),
              std::string("SELECT ICInventory.[Batch No]]],ICInventory.FQty-ISNULL(FCdss.FQty,0) AS FQty,"
                          "ICInventory.FQty2-ISNULL(FCdss.FQty2,0) AS FQty2 FROM ICInventory LEFT JOIN (SELECT "
                          " 'a''b' AS K, FItem,FBatchNo,SUM(FQty) AS FQty,SUM(FQty2) AS FQty2 FROM SOOutStockEntry "
                          "WHERE     (MASVKI ='a''b') AND FQty>0 GROUP BY FBatchNo) AS FCdss ON "
                          "ICInventory.FMaterialID=FCdss.FItem and ICInventory.FBatchNo=FCdss.FBatchNo where "
                          "ICInventory.FQty-ISNULL(FCdss.FQty,0)<>0 or ICInventory.FQty2-ISNULL(FCdss.FQty2,0)<>0"));
}

// A stock list and bill lines, the lines' lookup field over the list.
struct StockLines {
    // list plays the stock table (FMaterialID, FQty), and lines plays the bill lines (FItem,
    // FQty).
    vk::DataSet list, lines;
    // Both datasets are filled first. The lookup field FItem108FQty is then added on lines,
    // resolving each line's FItem against list's FMaterialID and showing its FQty. This is the
    // field name ApplyStorFrom is given.
    StockLines(const QList<std::pair<QString, double>> &stock, const QList<std::pair<QString, vk::Variant>> &rows)
    {
        list.createDataSet({vk::FieldDef(QStringLiteral("FMaterialID"), vk::FieldType::String, 20),
                            vk::FieldDef(QStringLiteral("FQty"), vk::FieldType::Float)});
        for (const auto &[item, qty] : stock)
            list.appendRecord({item, qty});
        lines.createDataSet({vk::FieldDef(QStringLiteral("FItem"), vk::FieldType::String, 20),
                             vk::FieldDef(QStringLiteral("FQty"), vk::FieldType::Float)});
        for (const auto &[item, qty] : rows)
            lines.appendRecord({item, qty});
        lines.addLookupField(QStringLiteral("FItem108FQty"), vk::FieldType::String, 20, QStringLiteral("FItem"), &list,
                             QStringLiteral("FMaterialID"), QStringLiteral("FQty"));
    }
    // Reads an item's current stock quantity straight from the list by its key, after
    // ApplyStorFrom has changed it.
    double Stock(const QString &item)
    {
        return list.lookup(QStringLiteral("FMaterialID"), item, QStringLiteral("FQty")).toDouble();
    }
};

// ApplyStorFrom walks the lines and changes the stock row each line's lookup reaches, using the
// operator in "-:FQty". Worked cases: A 10 − 3 − 3 = 4. A null quantity leaves A at 10. B 20 −
// (−3) = 23. Item C matches no stock row, so nothing changes. A 10 − 2.5 = 7.5.
TEST(StorFrom, EachLineTakesItsQuantityOffItsItemsStock)
{
    // what labels the failure message; a and b are the expected stock of items A and B after the
    // call.
    struct Case {
        const char *what;
        QList<std::pair<QString, vk::Variant>> rows;
        double a, b;
    };
    const Case cases[] = {
        {"two lines of one item apply one after the other", {{"A", 3.0}, {"A", 3.0}}, 4, 20},
        {"a line without quantity takes nothing", {{"A", vk::Variant::null()}}, 10, 20},
        {"a negative quantity adds", {{"B", -3.0}}, 10, 23},
        {"an item the stock does not hold changes nothing", {{"C", 5.0}}, 10, 20},
        {"fractions", {{"A", 2.5}}, 7.5, 20},
    };
    for (const Case &c : cases) {
        // A fresh stock of A 10 and B 20 is built for every case, so no case sees another's
        // changes.
        StockLines s({{QStringLiteral("A"), 10}, {QStringLiteral("B"), 20}}, c.rows);
        ApplyStorFrom(s.list, s.lines, QStringLiteral("FItem108FQty"), QStringLiteral("FQty"),
                      QStringLiteral("-:FQty"));
        EXPECT_DOUBLE_EQ(s.Stock(QStringLiteral("A")), c.a) << c.what;
        EXPECT_DOUBLE_EQ(s.Stock(QStringLiteral("B")), c.b) << c.what;
    }
}

// Under a German default locale the decimal separator is a comma. The expected result is 10.25 −
// 2.5 = 7.75, so numbers must not be read or written through the default locale's formatting.
TEST(StorFrom, DecimalCommaLocaleStillReadsNumbers)
{
    // The default locale is captured so it can be put back before the assertion, keeping other
    // tests in this process on their own locale.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    StockLines s({{QStringLiteral("A"), 10.25}}, {{QStringLiteral("A"), 2.5}});
    ApplyStorFrom(s.list, s.lines, QStringLiteral("FItem108FQty"), QStringLiteral("FQty"), QStringLiteral("-:FQty"));
    QLocale::setDefault(before);
    EXPECT_DOUBLE_EQ(s.Stock(QStringLiteral("A")), 7.75);
}

// Datas and DataCount are shared between calls. They are filled beforehand to show that
// ApplyStorFrom leaves them empty both when it throws and when there are no lines at all.
TEST(StorFrom, LeavesTheHandOverBufferEmptyAndRaisesOnAnUnknownField)
{
    Datas = {vk::Variant(QStringLiteral("left over"))};
    DataCount = 1;
    StockLines s({{QStringLiteral("A"), 10}}, {{QStringLiteral("A"), 1.0}});
    // FQtyX names no field, so the call must raise something derived from std::exception rather
    // than skip the line.
    EXPECT_THROW(ApplyStorFrom(s.list, s.lines, QStringLiteral("FItem108FQty"), QStringLiteral("FQty"),
                               QStringLiteral("-:FQtyX")),
                 std::exception);
    EXPECT_TRUE(Datas.isEmpty());
    EXPECT_EQ(DataCount, 0);
    // The buffer is refilled so the second check really measures the empty-lines run and not the
    // earlier throw.
    Datas = {vk::Variant(QStringLiteral("left over"))};
    StockLines none({{QStringLiteral("A"), 10}}, {});
    ApplyStorFrom(none.list, none.lines, QStringLiteral("FItem108FQty"), QStringLiteral("FQty"),
                  QStringLiteral("-:FQty"));
    EXPECT_TRUE(Datas.isEmpty());
}

// ApplyParamValues reads saved parameter rows from the cursor onward, matching CNAME to the
// parameter dataset's fields. Positioned on row two, the "Way" row is never read, so the default
// survives. "Who" is a lookup, so its KeyValue C1 goes into the key field and the lookup shows
// "One"; its FValue is not used. "Nobody" matches no field and is passed over without raising.
TEST(ApplyParamValues, TakesValuesAndLookupKeysFromTheCurrentRowOn)
{
    vk::DataSet customers;
    customers.createDataSet({vk::FieldDef(QStringLiteral("FNumber"), vk::FieldType::String, 10),
                             vk::FieldDef(QStringLiteral("FName"), vk::FieldType::String, 20)});
    customers.appendRecord({QStringLiteral("C1"), QStringLiteral("One")});
    vk::DataSet params;
    params.createDataSet({vk::FieldDef(QStringLiteral("Way"), vk::FieldType::String, 200),
                          vk::FieldDef(QStringLiteral("Who_FNumber"), vk::FieldType::String, 10)});
    params.addLookupField(QStringLiteral("Who"), vk::FieldType::String, 20, QStringLiteral("Who_FNumber"), &customers,
                          QStringLiteral("FNumber"), QStringLiteral("FName"));
    // One posted row carries the default that the skipped saved row would otherwise have
    // overwritten.
    params.append();
    params.fieldByName(QStringLiteral("Way")).setAsString(QStringLiteral("default"));
    params.post();

    vk::DataSet saved;
    saved.createDataSet({vk::FieldDef(QStringLiteral("CNAME"), vk::FieldType::String, 20),
                         vk::FieldDef(QStringLiteral("KeyValue"), vk::FieldType::String, 20),
                         vk::FieldDef(QStringLiteral("FValue"), vk::FieldType::String, 20)});
    // CNAME names the parameter, KeyValue carries a lookup key, and FValue carries a plain value.
    saved.appendRecord({QStringLiteral("Way"), vk::Variant::null(), QStringLiteral("before the current row")});
    saved.appendRecord({QStringLiteral("Who"), QStringLiteral("C1"), QStringLiteral("ignored")});
    saved.appendRecord({QStringLiteral("Nobody"), vk::Variant::null(), QStringLiteral("x")});
    // first then next leaves the cursor on the "Who" row, which is where reading starts.
    saved.first();
    saved.next();
    ApplyParamValues(params, saved);
    // The parameters are left in Edit state, so posting them is up to the caller.
    EXPECT_EQ(params.state(), vk::DataSetState::Edit);
    EXPECT_EQ(params.fieldByName(QStringLiteral("Way")).asString(), QStringLiteral("default"));
    EXPECT_EQ(params.fieldByName(QStringLiteral("Who")).asString(), QStringLiteral("One"));
}

// Names split on ';', and the empty piece after a trailing semicolon adds no column, giving three
// columns from two calls. Only the first column of a still-empty list gets the given width (50).
// Every later one, including those added by later calls, gets twice that (100) and the colour
// checked below.
TEST(AddDropDownColumns, FirstColumnOfAnEmptyListIsOneWidthEveryOtherTwo)
{
    QList<vk::DropDownColumn> columns;
    AddDropDownColumns(columns, QStringLiteral("FName;FPhone"), 50);
    AddDropDownColumns(columns, QStringLiteral("FAddress;"), 50);
    ASSERT_EQ(columns.size(), 3);
    EXPECT_EQ(columns[0].field, QStringLiteral("FName"));
    EXPECT_EQ(columns[0].width, 50);
    EXPECT_EQ(columns[1].width, 100);
    EXPECT_EQ(columns[2].field, QStringLiteral("FAddress"));
    EXPECT_EQ(columns[2].width, 100);
    EXPECT_EQ(columns[2].color, 0xFFC0DCC0u);
}

// Runs against the module server. Each helper opens the demo company's desktop, opens a bill list,
// and presses one of its toolbar buttons. It then inspects the bill window while it is open.
class StockAndParams : public ModuleServer {
protected:
    // Opens the list's first bill by its button and lets the test read the window before "退出".
    void OpenFirst(const QString &list, const QString &button, const std::function<void(TFBILL &)> &inspect)
    {
        // The desktop's proxy is kept in the fixture for the test body.
        Desktop d = NewDesktop();
        proxy = d.proxy;
        // The main window needs the desktop's proxy and connection to load the company's modules
        // and lists.
        TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
        main.show();
        TFChild *child = OpenList(main, list);
        ASSERT_NE(child, nullptr);
        bool shown = false;
        // The hook is installed before the click so it catches the modal bill window. It runs
        // inspect inside it, sets shown once the window appeared, and collects message texts in
        // boxes. It stays installed until the helper returns.
        vk::ScopedModalHook watch(BillOpenHook(boxes, shown, {.steps = inspect, .show = BillShow::AsOpened}));
        QToolButton *b = nullptr;
        // Buttons match by the start of their action text; if several match, the last one found is
        // clicked.
        for (QToolButton *t : child->ToolBar1->findChildren<QToolButton *>())
            if (t->defaultAction() && t->defaultAction()->text().startsWith(button))
                b = t;
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
        // When no bill appeared, the last message box text is printed to explain why.
        ASSERT_TRUE(shown) << (boxes.empty() ? std::string() : boxes.back().toStdString());
    }

    // The stock column's text per line item.
    static std::map<QString, QString> StockColumn(TFBILL &bill)
    {
        // Lines without a dataset or without the FItem108FQty column give an empty map, so every
        // later lookup of an item reads as an empty string.
        std::map<QString, QString> out;
        vk::DataSet *lines = bill.FCdss->dataSet();
        const int column = bill.FCdss->columns().indexOfField(QStringLiteral("FItem108FQty"));
        if (!lines || column < 0)
            return out;
        for (int row = 0; row < lines->recordCount(); ++row) {
            // rowAt maps the grid's row to the dataset record, so the item and the displayed cell
            // come from the same line. A repeated item keeps the text of its last row.
            const QString item =
                lines->valueAt(lines->rowAt(row), lines->fieldByName(QStringLiteral("FItem")).index()).toString();
            // The cell's display text is taken from the grid model, so the test compares what the
            // user sees, such as "100", not the stored number.
            out[item] = bill.FCdss->model()->index(row, column).data().toString();
        }
        return out;
    }

    static void ShowParamPage(TFBILL &bill)
    {
        // The page is clicked through its tab bar at the tab's centre, the way a user switches
        // pages. The asserts end only this helper, not the test.
        QTabWidget &pages = bill.PageControl1();
        QWidget *page = bill.findChild<QWidget *>(QStringLiteral("TabParams"));
        ASSERT_NE(page, nullptr);
        const int index = pages.indexOf(page);
        ASSERT_TRUE(pages.isTabVisible(index));
        QTest::mouseClick(pages.tabBar(), Qt::LeftButton, {}, pages.tabBar()->tabRect(index).center());
        ASSERT_EQ(pages.currentWidget(), page);
    }

    static QString ParamText(TFBILL &bill, const char *name)
    {
        const vk::Field *f = bill.CDSParam().findField(QString::fromUtf8(name));
        return f ? f->asString() : QStringLiteral("<none>");
    }

    TKQW *proxy = nullptr;
};

} // namespace

TEST_F(StockAndParams, SalesOutLinesShowTheirItemsStockInTheHeadersStore)
{
    // The first 销售出库 (成品仓): I0021 × 23, I0066 × 13, I0026 × 11.
    std::map<QString, QString> seen;
    OpenFirst(QStringLiteral(u"Zelvo0302 销售出库;标准单据"), QStringLiteral(u"修改"),
              [&](TFBILL &bill) { seen = StockColumn(bill); });
    EXPECT_EQ(seen[QStringLiteral("I0021")], QStringLiteral("100"));
    EXPECT_EQ(seen[QStringLiteral("I0066")], QStringLiteral("130"));
    EXPECT_EQ(seen[QStringLiteral("I0026")], QStringLiteral("150"));
}

TEST_F(StockAndParams, StoredLinesAreAddedBackAndEveryCurrentLineTakenOff)
{
    // No I0021 left in the store; the bill holds it twice (23 and 5): the
    // stock row comes back as 0 + 28 and both lines take theirs off again.
    Sql(QStringLiteral("DEMODATA"),
        QStringLiteral("UPDATE ICInventory SET FQty = 0 WHERE FMaterialID = 'I0021';\n"
                       "INSERT INTO SOOutStockEntry (VKI, MASVKI, FEntryID, FItem, FQty, FPrice, FAmount) VALUES "
                       "(NEWID(), '{C9D22950-EB25-F8A1-FC2E-6A591CE3BC0C}', 4, 'I0021', 5, 1, 5)"));
    std::map<QString, QString> seen;
    bool stockRowLoaded = false;
    // TCFItem108 holds the stock rows behind the lookup. The I0021 row must be loaded even though
    // the store holds 0, because the stored lines add 28 back. Its shown figure is 0 + 28 − 23 − 5
    // = 0.
    OpenFirst(QStringLiteral(u"Zelvo0302 销售出库;标准单据"), QStringLiteral(u"修改"), [&](TFBILL &bill) {
        seen = StockColumn(bill);
        vk::DataSet *stock = bill.FindDataSet(QStringLiteral("TCFItem108"));
        stockRowLoaded = stock && stock->locate(QStringLiteral("FMaterialID"), QStringLiteral("I0021"));
    });
    EXPECT_TRUE(stockRowLoaded);
    EXPECT_EQ(seen[QStringLiteral("I0021")], QStringLiteral("0"));
    EXPECT_EQ(seen[QStringLiteral("I0066")], QStringLiteral("130"));

    // A new bill adds nothing back: the empty stock row is left out.
    bool emptyRowLoaded = true;
    int rows = 0;
    // A new bill has no stored lines, so I0021's stock of 0 gets nothing added back. The
    // statement's "<>0" filter then leaves that row out.
    OpenFirst(QStringLiteral(u"Zelvo0302 销售出库;标准单据"), QStringLiteral(u"添加"), [&](TFBILL &bill) {
        vk::DataSet *stock = bill.FindDataSet(QStringLiteral("TCFItem108"));
        ASSERT_NE(stock, nullptr);
        // The stock dataset is detached from its master source so the count and locate see every
        // loaded row, not only those under the current master row.
        stock->setMasterSource(nullptr);
        rows = stock->recordCount();
        emptyRowLoaded = stock->locate(QStringLiteral("FMaterialID"), QStringLiteral("I0021"));
    });
    EXPECT_FALSE(emptyRowLoaded);
    // 150 opening rows, the two batches of the batch-split sample and 6 the audited receipts
    // brought into 原料仓, but I0021 in both stores.
    EXPECT_EQ(rows, 159); // and the two board rows of 开料单, and 辅料仓's I0005 of the merge demo
    // Opening and closing both bills must leave the shared hand-over buffer empty.
    EXPECT_TRUE(Datas.isEmpty());
}

TEST_F(StockAndParams, ParameterPageShowsSavedValuesDefaultsAndTheParametersTheLinesName)
{
    // These values are collected inside the open window, because the window is gone once the
    // helper returns.
    struct Seen {
        QStringList visible, hidden;
        QString way, pack, perBox, total, customer, phone, selectNames, selectHint, lookupHint;
        bool totalEnabled = true;
        int controls = 0, dropDownWidth = 0, dropDownColumns = 0;
        QString dropDownFirst;
        QList<int> lefts, tops;
    } seen;
    OpenFirst(QStringLiteral(u"Zelvo0301 销售订单;标准单据"), QStringLiteral(u"修改"), [&](TFBILL &bill) {
        EXPECT_TRUE(bill.Action(QStringLiteral("ActAutoFill"))->isVisible());
        ShowParamPage(bill);
        seen.way = ParamText(bill, "交货方式");
        seen.pack = ParamText(bill, "包装说明");
        seen.perBox = ParamText(bill, "每箱数量");
        seen.total = ParamText(bill, "总数量");
        seen.customer = ParamText(bill, "物流客户");
        seen.phone = ParamText(bill, "联系电话");
        // FSelectParamNames lists the parameters filled by a formula. Here that is only
        // ComParamF04, whose editor is expected to be disabled and to carry the SUM formula as its
        // tooltip.
        seen.selectNames = bill.Built().FSelectParamNames;
        seen.controls = static_cast<int>(bill.Built().FParamControls.size());
        for (const auto &c : bill.Built().FParamControls) {
            (c.editor->isVisibleTo(&bill.Param()) ? seen.visible : seen.hidden) << c.editor->objectName();
            seen.lefts << c.left;
            seen.tops << c.top;
        }
        // If ComParamF04 is not found, totalEnabled stays true and the later EXPECT_FALSE reports
        // it.
        if (auto *total = bill.findChild<QWidget *>(QStringLiteral("ComParamF04"))) {
            seen.totalEnabled = total->isEnabled();
            seen.selectHint = total->toolTip();
        }
        if (auto *who = bill.findChild<vk::DbLookupCombo *>(QStringLiteral("ComParamF05"))) {
            seen.lookupHint = who->toolTip();
            // The drop-down is opened so its list is built and sized, then closed again before the
            // window is left.
            who->showDropDown();
            if (vk::LookupDropDown *list = who->dropDown()) {
                seen.dropDownWidth = list->width();
                seen.dropDownColumns = list->list()->model()->columnCount();
                seen.dropDownFirst = list->list()->model()->headerData(0, Qt::Horizontal).toString();
            }
            who->closeDropDown();
        }
    });
    EXPECT_EQ(seen.way, QStringLiteral(u"快递"));  // saved
    EXPECT_EQ(seen.pack, QStringLiteral(u"纸箱")); // default
    EXPECT_EQ(seen.perBox, QStringLiteral("24"));  // saved over the default 12
    EXPECT_EQ(seen.total, QStringLiteral("0"));
    EXPECT_EQ(seen.customer, QStringLiteral(u"客户5号公司"));
    EXPECT_FALSE(seen.phone.isEmpty());
    EXPECT_EQ(seen.selectNames, QStringLiteral("ComParamF04;"));
    EXPECT_FALSE(seen.totalEnabled);
    EXPECT_EQ(seen.selectHint, QStringLiteral(u"SUM(SumBill:FCdss,SumField:数量,Filter:,);"));
    EXPECT_EQ(seen.lookupHint, QStringLiteral(u"FName like '客户%'"));
    // The key lookup's list shows the column of the parameter its DATALIST names (联系电话: FPhone).
    EXPECT_EQ(seen.dropDownColumns, 1);
    EXPECT_FALSE(seen.dropDownFirst.isEmpty());
    EXPECT_EQ(seen.dropDownWidth, 360);
    EXPECT_EQ(seen.controls, 6);
    // The lines name 交货方式, 物流客户 and 每箱数量.
    EXPECT_EQ(seen.visible, (QStringList{QStringLiteral("ComParamF01"), QStringLiteral("ComParamF03"),
                                         QStringLiteral("ComParamF05")}));
    // Left to right in CODE order, a new row below when the window is full.
    for (int i = 1; i < seen.lefts.size(); ++i)
        EXPECT_TRUE(seen.tops[i] > seen.tops[i - 1] ||
                    (seen.tops[i] == seen.tops[i - 1] && seen.lefts[i] > seen.lefts[i - 1]))
            << i;
}

// A new order shows the defaults (送货, 12) and an empty lookup. All six editors stay visible,
// because there are no lines naming only some parameters.
TEST_F(StockAndParams, NewBillsParameterPageHoldsTheDefaultsAndEmptyLookups)
{
    QString way, perBox, customer;
    int visible = 0;
    OpenFirst(QStringLiteral(u"Zelvo0301 销售订单;标准单据"), QStringLiteral(u"添加"), [&](TFBILL &bill) {
        ShowParamPage(bill);
        way = ParamText(bill, "交货方式");
        perBox = ParamText(bill, "每箱数量");
        customer = ParamText(bill, "物流客户");
        for (const auto &c : bill.Built().FParamControls)
            visible += c.editor->isVisibleTo(&bill.Param()) ? 1 : 0;
    });
    EXPECT_EQ(way, QStringLiteral(u"送货"));
    EXPECT_EQ(perBox, QStringLiteral("12"));
    EXPECT_TRUE(customer.isEmpty());
    EXPECT_EQ(visible, 6); // without lines nothing is hidden
}

// A second parameter row under CODE '02' must not build two editors of one name. It must raise a
// message starting with 系统模块Zelvo0301 and containing the configuration notice, and no parameter
// controls are built at all.
TEST_F(StockAndParams, BrokenParameterRowsReportTheModulesConfiguration)
{
    // Two parameters under one CODE would be two editors of one name.
    Sql(QStringLiteral("DEMODATA"),
        QStringLiteral("INSERT INTO BillParam (VKI, CODE, CNAME, CLAS) VALUES (NEWID(), '02', N'重复', N'String')"));
    int controls = -1;
    OpenFirst(QStringLiteral(u"Zelvo0301 销售订单;标准单据"), QStringLiteral(u"修改"), [&](TFBILL &bill) {
        ShowParamPage(bill);
        controls = static_cast<int>(bill.Built().FParamControls.size());
    });
    ASSERT_FALSE(boxes.empty());
    EXPECT_TRUE(boxes.front().startsWith(QStringLiteral(u"系统模块Zelvo0301"))) << boxes.front().toStdString();
    EXPECT_TRUE(boxes.front().contains(QStringLiteral(u"配置错误请与系统管理员联系！"))) << boxes.front().toStdString();
    EXPECT_EQ(controls, 0);
}

// Copying opens the window titled 复制, and the parameter page takes the source's saved values (快递,
// 24) rather than the defaults.
TEST_F(StockAndParams, ACopiedBillsParameterPageHoldsTheSavedValuesOfItsSource)
{
    QString way, perBox, mode;
    OpenFirst(QStringLiteral(u"Zelvo0301 销售订单;标准单据"), QStringLiteral(u"复制"), [&](TFBILL &bill) {
        mode = bill.windowTitle();
        way = ParamText(bill, "交货方式");
        perBox = ParamText(bill, "每箱数量");
    });
    EXPECT_EQ(mode, QStringLiteral(u"复制"));
    EXPECT_EQ(way, QStringLiteral(u"快递")); // saved on the source, not the default 送货
    EXPECT_EQ(perBox, QStringLiteral("24")); // saved over the default 12
}
