// "合并到表" (SumtoBill and TMtoBill), "自动冲账" and "项目填入" on a bill window
// with hand-made lines: each command's cases as one table, reruns, bad
// definitions told before any change, and the window left free.
#include "BillLinesFixture.h"

#include "grid/GridColumns.h"

#include <QLabel>
#include <QTimer>

#include <cmath>

namespace {

using Rows = QList<vk::VariantList>;

// Answers the kit expansion's bill of materials.
class MergeProxy : public LinesProxy {
public:
    // Packed by OpenData into the reply to every query; each kit case fills it with KIT, PART, QTY
    // rows, and Fresh empties it between cases.
    vk::DataSet bom;
    // Counts the queries the window sent; the bad-definition table expects 0, which shows a
    // definition is refused before the bill of materials is fetched.
    int opens = 0;
    // The TMtoBill table checks that this equals the BOMSQL parameter unchanged.
    QString lastSql;
    MergeProxy()
    {
        // The three fields are made once here; later cases only add or drop rows.
        bom.createDataSet({{QStringLiteral("KIT"), vk::FieldType::String, 20},
                           {QStringLiteral("PART"), vk::FieldType::String, 20},
                           {QStringLiteral("QTY"), vk::FieldType::Float}});
    }
    // Gives the same BOM data whatever SQL arrives, so the window's own filtering of it is what
    // the tests see.
    vk::Variant OpenData(const QString &sql) override
    {
        ++opens;
        lastSql = sql;
        return vk::Variant::fromBytes(bom.data());
    }
};

class Merge : public ::testing::Test {
protected:
    // QApplication keeps its argc and argv for as long as it lives, so both are static; the check
    // lets this suite share an application already made by another.
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char arg0[] = "test_bill_merge";
        static char *argv[] = {arg0, nullptr};
        if (!QCoreApplication::instance())
            new QApplication(argc, argv);
    }
    // Every box is recorded and answered Ok, so no dialog waits for a user. The window is a new
    // bill of module Zelvo0603, the name the configuration-error message later quotes.
    void SetUp() override
    {
        VkUser = QStringLiteral("U01");
        hook = std::make_unique<vk::ScopedModalHook>([this](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            if (r.box)
                boxes << r.box->text;
            return vk::ModalResult::Ok;
        });
        bill = std::make_unique<TFBILL>();
        bill->Proxy = &proxy;
        bill->ModuleIdText = QStringLiteral("Zelvo0603");
        bill->setWindowTitle(QStringLiteral(u"添加"));
        bill->Cds1().createDataSet({{QStringLiteral("VKI"), vk::FieldType::String, 38},
                                    {QStringLiteral("FStock"), vk::FieldType::String, 20},
                                    {QStringLiteral("FAmount"), vk::FieldType::Float}});
        // This header row stays in the change log, which is why a later test counts one change on
        // Cds1.
        bill->Cds1().appendRecord({QStringLiteral("{M1}"), QStringLiteral("W01"), 50.0});
        bill->EndLongUp(); // the working panel of a new window goes once it is built
    }
    // The window goes before the hook, so a box raised while it is destroyed still reaches the
    // hook.
    void TearDown() override
    {
        bill.reset();
        hook.reset();
    }

    // A detail dataset of the window with string fields, except those named in numbers, shown in its grid.
    vk::DataSet &Lines(const char *name, const QStringList &fields, const Rows &rows,
                       const QStringList &numbers = {QStringLiteral("FQty"), QStringLiteral("FToQty"),
                                                     QStringLiteral("FKQty"), QStringLiteral("FAmount"),
                                                     QStringLiteral("FPrice"), QStringLiteral("FSu"),
                                                     QStringLiteral("FNum"), QStringLiteral("FEntryID")})
    {
        // Dataset "Cdss" pairs with grid "FCdss", the name a script's SumBill, FromBill or TMBill
        // parameter uses.
        vk::DataSet &ds = *bill->DetailDataSet(QString::fromLatin1(name));
        vk::FieldDefs defs;
        // A field listed in numbers becomes Float; any other becomes a 40-character string.
        for (const QString &f : fields)
            defs.append(numbers.contains(f) ? vk::FieldDef(f, vk::FieldType::Float)
                                            : vk::FieldDef(f, vk::FieldType::String, 40));
        ds.createDataSet(defs);
        for (const vk::VariantList &r : rows)
            ds.appendRecord(r);
        // The given rows count as already held, so changeCount starts at 0; the bad-definition
        // table relies on that to show nothing was touched.
        ds.mergeChangeLog();
        vk::DataGrid *grid = bill->DetailGrid(QLatin1Char('F') + QString::fromLatin1(name));
        // The columns come from the fields, so a test can then give a column a formula, handler or
        // lookup list.
        grid->setDataSet(&ds);
        grid->addFieldColumns();
        ds.first();
        return ds;
    }
    // The header key script, and per field its formula.
    void Script(const QString &script, const QList<std::array<const char *, 3>> &formulas = {})
    {
        // The script goes into the DBLookupComboboxEhUpdateData of a row typed FTableName on field
        // VKI. Each formula triple fills FTableType, FFiled and FLookUpFileds of one more row.
        vk::DataSet &cds = bill->AddDataSet(QStringLiteral("CDS"));
        cds.createDataSet({{QStringLiteral("FTableType"), vk::FieldType::String, 20},
                           {QStringLiteral("FFiled"), vk::FieldType::String, 20},
                           {QStringLiteral("FLookUpFileds"), vk::FieldType::String, 200},
                           {QStringLiteral("DBLookupComboboxEhUpdateData"), vk::FieldType::String, 2000}});
        cds.appendRecord({QStringLiteral("FTableName"), QStringLiteral("VKI"), QString(), script});
        for (const auto &f : formulas)
            cds.appendRecord({QString::fromUtf8(f[0]), QString::fromUtf8(f[1]), QString::fromUtf8(f[2]), QString()});
    }
    // A new window for the next case of a table.
    void Fresh()
    {
        // Each table case gets a new window and a proxy with no BOM rows and zeroed counters.
        // Boxes are cleared here, not in SetUp.
        TearDown();
        proxy.bom.emptyDataSet();
        proxy.opens = 0;
        proxy.lastSql.clear();
        boxes.clear();
        SetUp();
    }
    // The default action also runs a TMtoBill script; the kit tests press it with no argument.
    void Press(const char *action = "ActSumtoBill") { bill->Action(QString::fromLatin1(action))->trigger(); }

    // "field=value field=value; …" per row, in order.
    static QString Dump(vk::DataSet &ds, const QStringList &fields)
    {
        // Rows print in cursor order. Float fields are rounded to 9 places and printed with up to
        // 12 significant digits: 6.9999999999999991 becomes 7. A null float prints through
        // asString.
        QStringList out;
        for (ds.first(); !ds.eof(); ds.next()) {
            QStringList row;
            for (const QString &f : fields) {
                const vk::Field &field = ds.fieldByName(f);
                // Numbers to 9 places: a surplus of 1e-16 reads as 0.
                row << (field.dataType() == vk::FieldType::Float && !field.isNull()
                            ? QString::number(std::round(field.asFloat() * 1e9) / 1e9, 'g', 12)
                            : field.asString());
            }
            out << row.join(QLatin1Char(' '));
        }
        return out.join(QStringLiteral("; "));
    }
    // Free: no busy mark, no working panel, no watchdog, no data lock held elsewhere.
    void ExpectFree()
    {
        // TryBeginBusy returns false when it takes a free mark, so false means no one held it;
        // EndBusy gives the mark back. The LongUpStep test shows that Timer1 runs while a long
        // step is under way.
        EXPECT_FALSE(bill->TryBeginBusy());
        bill->EndBusy();
        EXPECT_FALSE(bill->Panel4->isVisibleTo(bill.get()));
        EXPECT_FALSE(bill->Timer1->isActive());
    }

    // Declared before bill, so it is destroyed after the window that points at it.
    MergeProxy proxy;
    std::unique_ptr<vk::ScopedModalHook> hook;
    std::unique_ptr<TFBILL> bill;
    QStringList boxes;
};

// It ends with a comma, not ");", so each case appends its own parameters and closes the call.
// Keys are FItem on both sides, quantities FQty, and source FBillNo values gather into FBillNos.
const QString Base = QStringLiteral("SumtoBill(SumBill:FCdss,FromBill:FCdss2,SumBillKeyS:FItem,FromBillKeyS:FItem,"
                                    "FromBillQty:FQty,SumBillQty:FQty,FBillNoSum:FBillNos,FBillNoFrom:FBillNo,");

TEST_F(Merge, SumtoBillMergesSourceLinesByKey)
{
    struct Case {
        const char *what;
        QString extra;
        Rows from;
        // Each sum row gets FEntryID 1, 2, … appended by the builder below.
        Rows sum;    // FItem, FQty, FBillNos, FDate
        QString out; // FItem FQty FBillNos FDate
    };
    const QStringList fromFields{QStringLiteral("FItem"), QStringLiteral("FQty"), QStringLiteral("FBillNo"),
                                 QStringLiteral("FDate")};
    // Case one: A 3 from B1 and A 4 from B2 make one line, A 7, numbers joined as "B1/B2". Without
    // MINDATE the date stays empty. Case four: existing A 99 drops to 3 + 1 = 4 with the least
    // date 20260101, unfed C drops to 0 with FBillNos "/", and B is appended.
    const Case cases[] = {
        {"3 + 4 of one item, two bills",
         "",
         {{"A", 3.0, "B1", "20260105"}, {"A", 4.0, "B2", "20260103"}},
         {},
         "A 7 B1/B2 "},
        {"one bill number only once", "", {{"A", 3.0, "B1", ""}, {"A", 4.0, "B1", ""}}, {}, "A 7 B1 "},
        {"A1 after A12 is held already", "", {{"A", 1.0, "A12", ""}, {"A", 1.0, "A1", ""}}, {}, "A 2 A12 "},
        {"existing lines are reset and reused; the smallest date is kept",
         "MINDATE:FDate,",
         {{"A", 3.0, "B1", "20260105"}, {"B", 2.0, "B2", "20260102"}, {"A", 1.0, "B3", "20260101"}},
         {{"A", 99.0, "OLD", "20260110"}, {"C", 5.0, "X", ""}},
         "A 4 B1/B3 20260101; C 0 / ; B 2 B2 20260102"},
        {"DeleteZero drops lines left at 0",
         "DeleteZero:True,",
         {{"A", 3.0, "B1", ""}, {"B", 0.0, "B2", ""}},
         {{"C", 5.0, "X", ""}},
         "A 3 B1 "},
    };
    for (const Case &c : cases) {
        Fresh();
        Script(Base + c.extra + QStringLiteral(");"));
        Lines("Cdss",
              {QStringLiteral("FItem"), QStringLiteral("FQty"), QStringLiteral("FBillNos"), QStringLiteral("FDate"),
               QStringLiteral("FEntryID")},
              [&] {
                  Rows r;
                  for (int i = 0; i < c.sum.size(); ++i)
                      r << (c.sum[i] + vk::VariantList{double(i + 1)});
                  return r;
              }());
        vk::DataSet &from = Lines("Cdss2", fromFields, c.from);
        Press();
        vk::DataSet &sum = *bill->DetailDataSet(QStringLiteral("Cdss"));
        const QStringList shown{QStringLiteral("FItem"), QStringLiteral("FQty"), QStringLiteral("FBillNos"),
                                QStringLiteral("FDate")};
        EXPECT_EQ(Dump(sum, shown), c.out) << c.what;
        // A second run gives the same lines.
        Press();
        EXPECT_EQ(Dump(sum, shown), c.out) << c.what << " (rerun)";
        // With DeleteZero the zero source row B goes too, and the one line left has FEntryID 1.
        if (c.extra.contains(QLatin1String("DeleteZero"))) {
            EXPECT_EQ(Dump(from, {QStringLiteral("FItem")}), QStringLiteral("A")) << c.what;
            EXPECT_EQ(Dump(sum, {QStringLiteral("FEntryID")}), QStringLiteral("1")) << c.what;
        }
        EXPECT_TRUE(boxes.isEmpty()) << c.what << ": " << boxes.join(QLatin1Char('|')).toStdString();
        ExpectFree();
    }
}

TEST_F(Merge, StockRowsGetOneSummaryLineEachAndWhatNoRowCoversLeavesTheSource)
{
    struct Case {
        const char *what;
        Rows stock; // VKI, FItem, FQty
        QString toStor;
        double asked;
        QString lines; // FItem FStor FToQty FQty
        QString sourceLeft;
    };
    // Case one traced: 12 are asked. The line's own row S1 gives its 5 and S2 gives the other 7 on
    // a second line, so the source keeps 12. When the rows hold only 5 + 4, the source is cut to
    // 9. With no row named, nothing is merged and the source goes to 0.
    const Case cases[] = {
        {"5 then 10 for 12",
         {{"S1", "A", 5.0}, {"S2", "A", 10.0}, {"S3", "B", 7.0}},
         "S1",
         12,
         "A S2 7 7; A S1 5 5",
         "12"},
        {"the line's row covers it all", {{"S1", "A", 20.0}}, "S1", 12, "A S1 12 12", "12"},
        {"the rows hold less: the source keeps what was merged",
         {{"S1", "A", 5.0}, {"S2", "A", 4.0}},
         "S1",
         12,
         "A S2 4 4; A S1 5 5",
         "9"},
        {"no stock row named: nothing merged, the source loses it", {{"S1", "A", 5.0}}, "", 12, "A  0 0", "0"},
    };
    for (const Case &c : cases) {
        Fresh();
        // The working copy follows the line's item and keeps only rows with stock.
        Script(QStringLiteral(
            "SumtoBill(SumBill:FCdss,FromBill:FCdss2,SumBillKeyS:FItem,FromBillKeyS:FItem,FromBillQty:FQty,"
            "SumBillQty:FQty,ToQTY:FToQty,StorDataSet:TCStock,StorFilter:FQty>0,StorIndex:FItem/VKI,"
            "StorMaster:FItem,ToStor:FStor,SetStor:VKI,StorQty:FQty,);"));
        vk::DataSet &stock = bill->AddDataSet(QStringLiteral("TCStock"));
        stock.createDataSet({{QStringLiteral("VKI"), vk::FieldType::String, 10},
                             {QStringLiteral("FItem"), vk::FieldType::String, 10},
                             {QStringLiteral("FQty"), vk::FieldType::Float}});
        for (const vk::VariantList &r : c.stock)
            stock.appendRecord(r);
        Lines("Cdss",
              {QStringLiteral("FItem"), QStringLiteral("FStor"), QStringLiteral("FToQty"), QStringLiteral("FQty")},
              {{"A", c.toStor.isEmpty() ? vk::Variant::null() : vk::Variant(c.toStor), 0.0, 0.0}});
        // One source line of item A asks c.asked.
        vk::DataSet &from = Lines("Cdss2", {QStringLiteral("FItem"), QStringLiteral("FQty")}, {{"A", c.asked}});
        Press();
        vk::DataSet &sum = *bill->DetailDataSet(QStringLiteral("Cdss"));
        EXPECT_EQ(Dump(sum, {QStringLiteral("FItem"), QStringLiteral("FStor"), QStringLiteral("FToQty"),
                             QStringLiteral("FQty")}),
                  c.lines)
            << c.what;
        EXPECT_EQ(Dump(from, {QStringLiteral("FQty")}), c.sourceLeft) << c.what;
        // The window's own stock rows are not drawn on: the next run starts from them again.
        QStringList left, before;
        // TCStock's quantities are read after the press and compared with what the case loaded.
        for (stock.first(); !stock.eof(); stock.next())
            left << stock.fieldByName(QStringLiteral("FQty")).asString();
        for (const vk::VariantList &r : c.stock)
            before << r.value(2).toString();
        EXPECT_EQ(left, before) << c.what;
        EXPECT_TRUE(boxes.isEmpty()) << c.what << ": " << boxes.join(QLatin1Char('|')).toStdString();
        ExpectFree();
    }
}

// The source gives only A, so C is left at 0 and DeleteZero removes it.
TEST_F(Merge, LinesDeletedAtZeroRunNoDeleteHandlersWhichComeBackAfterwards)
{
    Script(Base + QStringLiteral("DeleteZero:True,);"));
    vk::DataSet &sum =
        Lines("Cdss", {QStringLiteral("FItem"), QStringLiteral("FQty"), QStringLiteral("FBillNos")}, {{"C", 5.0, ""}});
    Lines("Cdss2", {QStringLiteral("FItem"), QStringLiteral("FQty"), QStringLiteral("FBillNo")}, {{"A", 3.0, "B1"}});
    int deletes = 0;
    // Counts every run of the dataset's delete handler.
    sum.beforeDelete = [&](vk::DataSet &) { ++deletes; };
    Press();
    EXPECT_EQ(Dump(sum, {QStringLiteral("FItem")}), QStringLiteral("A"));
    // The merge's own delete of C did not run the handler.
    EXPECT_EQ(deletes, 0);
    // The handler is still attached after the merge.
    ASSERT_TRUE(sum.beforeDelete);
    sum.first();
    sum.deleteRecord(); // a user's delete runs it again
    EXPECT_EQ(deletes, 1);
    ExpectFree();
}

TEST_F(Merge, AStockFilterThatKeepsEmptyRowsStillMovesOn)
{
    // No StorFilter: an emptied row stays in view; the allocation passes it over and ends.
    Script(
        QStringLiteral("SumtoBill(SumBill:FCdss,FromBill:FCdss2,SumBillKeyS:FItem,FromBillKeyS:FItem,FromBillQty:FQty,"
                       "SumBillQty:FQty,ToQTY:FToQty,StorDataSet:TCStock,StorIndex:FItem/VKI,StorMaster:FItem,"
                       "ToStor:FStor,SetStor:VKI,StorQty:FQty,);"));
    vk::DataSet &stock = bill->AddDataSet(QStringLiteral("TCStock"));
    stock.createDataSet({{QStringLiteral("VKI"), vk::FieldType::String, 10},
                         {QStringLiteral("FItem"), vk::FieldType::String, 10},
                         {QStringLiteral("FQty"), vk::FieldType::Float}});
    // Same stock as the first stock case, but here no filter hides a row the allocation has
    // emptied.
    stock.appendRecord({QStringLiteral("S1"), QStringLiteral("A"), 5.0});
    stock.appendRecord({QStringLiteral("S2"), QStringLiteral("A"), 10.0});
    Lines("Cdss", {QStringLiteral("FItem"), QStringLiteral("FStor"), QStringLiteral("FToQty"), QStringLiteral("FQty")},
          {{"A", "S1", 0.0, 0.0}});
    Lines("Cdss2", {QStringLiteral("FItem"), QStringLiteral("FQty")}, {{"A", 12.0}});
    Press();
    // 12 asked: 5 from the named S1 and 7 from S2, the same lines as with the filter.
    EXPECT_EQ(Dump(*bill->DetailDataSet(QStringLiteral("Cdss")),
                   {QStringLiteral("FStor"), QStringLiteral("FToQty"), QStringLiteral("FQty")}),
              QStringLiteral("S2 7 7; S1 5 5"));
    ExpectFree();
}

TEST_F(Merge, SecondaryStockCoversFirstAndShowsItsFirstDataAfterwards)
{
    // Secondary stock is keyed by the header's FStock and the line's FItem, W01 and A here, and
    // feeds FKQty.
    Script(Base + QStringLiteral("ToKQTY:FKQty,Stor2DataSet:TCStock2,Stor2HField:FStock,Stor2LField:FItem,"
                                 "Stor2KeyFields:FStock/FItem,Stor2Qty:FQty,);"));
    vk::DataSet &stock2 = bill->AddDataSet(QStringLiteral("TCStock2"));
    stock2.createDataSet({{QStringLiteral("FStock"), vk::FieldType::String, 10},
                          {QStringLiteral("FItem"), vk::FieldType::String, 10},
                          {QStringLiteral("FQty"), vk::FieldType::Float}});
    stock2.appendRecord({QStringLiteral("W01"), QStringLiteral("A"), 4.0});
    vk::DataSet &sum = Lines(
        "Cdss", {QStringLiteral("FItem"), QStringLiteral("FQty"), QStringLiteral("FKQty"), QStringLiteral("FBillNos")},
        {{"A", 0.0, 0.0, ""}});
    Lines("Cdss2", {QStringLiteral("FItem"), QStringLiteral("FQty"), QStringLiteral("FBillNo")}, {{"A", 10.0, "B1"}});
    Press();
    // 10 asked against 4 held in W01: FKQty reads -4.
    EXPECT_EQ(Dump(sum, {QStringLiteral("FItem"), QStringLiteral("FQty"), QStringLiteral("FKQty")}),
              QStringLiteral("A 10 -4"));
    // The first run leaves TCStock2 at 4.
    EXPECT_EQ(stock2.fieldByName(QStringLiteral("FQty")).asFloat(), 4.0);
    // The window's secondary stock changed in between: the merge draws on what it holds now, and the
    // window gets the first data back.
    stock2.edit();
    stock2.fieldByName(QStringLiteral("FQty")).setValue(1.0);
    stock2.post();
    // Run again after TCStock2 was edited to 1: the line follows the 1, then the edit is gone and
    // 4 shows again.
    Press();
    EXPECT_EQ(Dump(sum, {QStringLiteral("FItem"), QStringLiteral("FQty"), QStringLiteral("FKQty")}),
              QStringLiteral("A 10 -1"));
    stock2.first();
    EXPECT_EQ(stock2.fieldByName(QStringLiteral("FQty")).asFloat(), 4.0);
    ExpectFree();
}

TEST_F(Merge, TheResetPassRunsTheColumnsUnlessRSumNotGo)
{
    // The quantity's column computes the amount; a line no source feeds shows whether the reset ran it.
    for (const bool notGo : {false, true}) {
        Fresh();
        Script(Base + (notGo ? QStringLiteral("RSumNotGo:True,);") : QStringLiteral(");")));
        vk::DataSet &sum = Lines("Cdss",
                                 {QStringLiteral("FItem"), QStringLiteral("FQty"), QStringLiteral("FPrice"),
                                  QStringLiteral("FAmount"), QStringLiteral("FBillNos")},
                                 {{"A", 1.0, 2.0, 2.0, ""}, {"C", 5.0, 3.0, 15.0, ""}});
        // The FQty column gets the formula FAmount = FQty × FPrice and an FAmountChange handler;
        // the reset pass can run them.
        vk::DataGrid &grid = *bill->FCdss;
        const int column = grid.columns().indexOfField(QStringLiteral("FQty"));
        vk::GridColumn qty = grid.columns().at(column);
        qty.formula = QStringLiteral("FAmount=:FQty *:FPrice ;");
        grid.columns().set(column, qty);
        bill->BindDetailHandler(grid, QStringLiteral("FQty"), QStringLiteral("FAmountChange"));
        Lines("Cdss2", {QStringLiteral("FItem"), QStringLiteral("FQty"), QStringLiteral("FBillNo")},
              {{"A", 4.0, "B1"}});
        Press();
        // A is fed 4: 4 × 2 = 8. C is fed nothing and drops to 0; its amount becomes 0 × 3 = 0
        // when the reset runs the column, or stays 15 under RSumNotGo.
        EXPECT_EQ(Dump(sum, {QStringLiteral("FItem"), QStringLiteral("FQty"), QStringLiteral("FAmount")}),
                  notGo ? QStringLiteral("A 4 8; C 0 15") : QStringLiteral("A 4 8; C 0 0"))
            << notGo;
        ExpectFree();
    }
}

TEST_F(Merge, BadDefinitionsStopBeforeAnyChangeWithTheModulesConfigurationMessage)
{
    struct Case {
        const char *what;
        QString script;
    };
    // Each script is wrong in one way only; the kit case names grid FCdss9 for TMBill while the
    // other grids exist.
    const Case cases[] = {
        {"key lists of unequal length",
         QStringLiteral("SumtoBill(SumBill:FCdss,FromBill:FCdss2,SumBillKeyS:FItem/FNote,"
                        "FromBillKeyS:FItem,FromBillQty:FQty,SumBillQty:FQty,);")},
        {"bill number lists of unequal length",
         QStringLiteral("SumtoBill(SumBill:FCdss,FromBill:FCdss2,SumBillKeyS:FItem,FromBillKeyS:FItem,FromBillQty:FQty,"
                        "SumBillQty:FQty,FBillNoSum:FBillNos/FNote,FBillNoFrom:FBillNo,);")},
        {"a grid the window lacks", QStringLiteral("SumtoBill(SumBill:FCdss,FromBill:FCdss9,SumBillKeyS:FItem,"
                                                   "FromBillKeyS:FItem,FromBillQty:FQty,SumBillQty:FQty,);")},
        {"a stock dataset the window lacks",
         Base + QStringLiteral("ToQTY:FQty,StorDataSet:TCNone,ToStor:FItem,SetStor:VKI,StorQty:FQty,);")},
        {"a field the lines lack", QStringLiteral("SumtoBill(SumBill:FCdss,FromBill:FCdss2,SumBillKeyS:FItem,"
                                                  "FromBillKeyS:FItem,FromBillQty:FQtyX,SumBillQty:FQty,);")},
        {"the kit lines' grid missing",
         QStringLiteral("TMtoBill(BOMSQL:select * from KitBom,BOMTMKEY:KIT,BOMTMPROD:PART,"
                        "BOMQTY:QTY,TMBill:FCdss9,TMBillKeyS:FItem,TMBillQty:FQty,ToBill:FCdss3,"
                        "ToBillKeyS:FItem,ToBillQty:FQty,ToBillKQty:FKQty,FromBill:FCdss2,"
                        "FromBillKeyS:FItem,FromBillQty:FQty,);")},
    };
    for (const Case &c : cases) {
        Fresh();
        Script(c.script);
        vk::DataSet &sum = Lines("Cdss", {QStringLiteral("FItem"), QStringLiteral("FQty"), QStringLiteral("FBillNos")},
                                 {{"A", 9.0, "OLD"}});
        Lines("Cdss2",
              {QStringLiteral("VKI"), QStringLiteral("FItem"), QStringLiteral("FQty"), QStringLiteral("FBillNo")},
              {{"{S1}", "A", 3.0, "B1"}});
        // An empty Cdss3 means the kit case lacks only FCdss9.
        Lines("Cdss3", {QStringLiteral("FItem"), QStringLiteral("FQty"), QStringLiteral("FKQty")}, {});
        Press();
        // The sum line keeps A 9 OLD, its change log stays empty, exactly one box carries the
        // module's configuration message, and no query was sent.
        EXPECT_EQ(Dump(sum, {QStringLiteral("FItem"), QStringLiteral("FQty"), QStringLiteral("FBillNos")}),
                  QStringLiteral("A 9 OLD"))
            << c.what;
        EXPECT_EQ(sum.changeCount(), 0) << c.what;
        ASSERT_EQ(boxes.size(), 1) << c.what;
        EXPECT_TRUE(boxes.first().startsWith(QStringLiteral(u"系统模块Zelvo0603配置错误请与系统管理员联系！\r")))
            << c.what << ": " << boxes.first().toStdString();
        EXPECT_EQ(proxy.opens, 0) << c.what;
        ExpectFree();
    }
}

// Kits are read from FCdss and expanded through the BOM query into component lines in FCdss3,
// against the sources in FCdss2.
const QString Kit =
    QStringLiteral("TMtoBill(BOMSQL:select * from KitBom,BOMTMKEY:KIT,BOMTMPROD:PART,BOMQTY:QTY,"
                   "TMBill:FCdss,TMBillKeyS:FItem,TMBillQty:FQty,ToBill:FCdss3,ToBillKeyS:FItem,"
                   "ToBillQty:FQty,ToBillKQty:FKQty,FromBill:FCdss2,FromBillKeyS:FItem,FromBillQty:FQty,);");

TEST_F(Merge, TMtoBillExpandsKitsIntoComponents)
{
    struct Case {
        const char *what;
        Rows bom;   // KIT, PART, QTY
        Rows from;  // FItem, FQty
        Rows parts; // FItem, FQty, FKQty (lines there before)
        QString kits, partsOut;
        Rows kitsBefore = {};
    };
    // Kit K takes 4 X and 2 Y.
    const Rows xy{{"K", "X", 4.0}, {"K", "Y", 2.0}};
    // Traced: 10 X need ceil(10 / 4) = 3 kits, so X 12 with 2 over and Y 6 with 6 over. Then 5 Y
    // come out of that 6, leaving 1. 9 Y need ceil(9 / 2) = 5 kits, so X 20 with 10 over and Y 10
    // with 1 over. An X in kits K and L, or a Z in none, makes no kit; only its surplus falls by
    // what is asked.
    const Case cases[] = {
        {"10 of X: 3 kits", xy, {{"X", 10.0}}, {}, "K 3", "X 12 2; Y 6 6"},
        {"then 5 of Y: the surplus covers it", xy, {{"X", 10.0}, {"Y", 5.0}}, {}, "K 3", "X 12 2; Y 6 1"},
        {"Y asks more than the surplus: kits are added", xy, {{"X", 10.0}, {"Y", 9.0}}, {}, "K 5", "X 20 10; Y 10 1"},
        {"an item in two kits or none only lowers its surplus",
         {{"K", "X", 4.0}, {"L", "X", 1.0}, {"K", "Y", 2.0}},
         {{"X", 3.0}, {"Z", 2.0}},
         {{"X", 0.0, 0.0}, {"Z", 7.0, 7.0}},
         "",
         "X 0 -3; Z 0 -2"},
        {"two kits, each line its own",
         {{"K", "X", 4.0}, {"L", "Y", 2.0}, {"L", "X2", 3.0}},
         {{"X", 8.0}, {"Y", 3.0}},
         {},
         "K 2; L 2",
         "X 8 0; Y 4 1; X2 6 6"},
        {"the kit line there, its component line missing: surplus 0, kits added",
         xy,
         {{"X", 8.0}},
         {},
         "K 2",
         "X 8 0; Y 4 4",
         {{"K", 9.0}}},
        {"a quotient of whole kits is not rounded up past itself",
         {{"K", "X", 0.3}},
         {{"X", 2.1}},
         {},
         "K 7",
         "X 2.1 0"},
        {"a quote in an item key", {{"K'1", "X'1", 2.0}}, {{"X'1", 3.0}}, {}, "K'1 2", "X'1 4 1"},
    };
    for (const Case &c : cases) {
        Fresh();
        for (const vk::VariantList &r : c.bom)
            proxy.bom.appendRecord(r);
        Script(Kit);
        vk::DataSet &kits = Lines("Cdss", {QStringLiteral("FItem"), QStringLiteral("FQty")}, c.kitsBefore);
        // Source rows get keys {S0}, {S1}, … in order.
        Rows from;
        for (int i = 0; i < c.from.size(); ++i)
            from << (vk::VariantList{QStringLiteral("{S%1}").arg(i)} + c.from[i]);
        Lines("Cdss2", {QStringLiteral("VKI"), QStringLiteral("FItem"), QStringLiteral("FQty")}, from);
        vk::DataSet &parts =
            Lines("Cdss3", {QStringLiteral("FItem"), QStringLiteral("FQty"), QStringLiteral("FKQty")}, c.parts);
        // The second kit line comes after the first in the third case: kits are ordered by their key.
        kits.setIndexFieldNames(QStringLiteral("FItem"));
        // Both presses must give the same lines.
        for (int run = 0; run < 2; ++run) {
            Press();
            EXPECT_EQ(Dump(kits, {QStringLiteral("FItem"), QStringLiteral("FQty")}), c.kits)
                << c.what << " run " << run;
            EXPECT_EQ(Dump(parts, {QStringLiteral("FItem"), QStringLiteral("FQty"), QStringLiteral("FKQty")}),
                      c.partsOut)
                << c.what << " run " << run;
        }
        EXPECT_EQ(proxy.lastSql, QStringLiteral("select * from KitBom")) << c.what;
        EXPECT_TRUE(boxes.isEmpty()) << c.what << ": " << boxes.join(QLatin1Char('|')).toStdString();
        ExpectFree();
    }
}

TEST_F(Merge, NewComponentLinesTakeTheirExtraKeyFromTheSourceOrTheColumnsList)
{
    proxy.bom.appendRecord({QStringLiteral("K"), QStringLiteral("X"), 4.0});
    proxy.bom.appendRecord({QStringLiteral("K"), QStringLiteral("Y"), 2.0});
    proxy.bom.appendRecord({QStringLiteral("K"), QStringLiteral("Z"), 1.0});
    // chopped(2) cuts the closing ");" so three parameters can follow. From them, a component
    // line's FUnit comes from the source line's FUnit, or through FNumber from the unit column's
    // lookup list.
    Script(Kit.chopped(2) + QStringLiteral("ToBillPKeyS:FUnit,ToBillLKeyS:FNumber,FromBillPKeyS:FUnit,);"));
    Lines("Cdss", {QStringLiteral("FItem"), QStringLiteral("FQty")}, {});
    // X is asked with its unit; Y's unit comes from the unit column's list; Z has none.
    Lines("Cdss2", {QStringLiteral("VKI"), QStringLiteral("FItem"), QStringLiteral("FQty"), QStringLiteral("FUnit")},
          {{"{S1}", "X", 10.0, "BOX"}});
    vk::DataSet &parts =
        Lines("Cdss3",
              {QStringLiteral("FItem"), QStringLiteral("FQty"), QStringLiteral("FKQty"), QStringLiteral("FUnit")}, {});
    vk::DataSet &units = bill->AddDataSet(QStringLiteral("TCUnits"));
    units.createDataSet(
        {{QStringLiteral("VKI"), vk::FieldType::String, 10}, {QStringLiteral("FNumber"), vk::FieldType::String, 10}});
    units.appendRecord({QStringLiteral("U-Y"), QStringLiteral("Y")});
    // The FUnit column of the component grid looks up TCUnits by VKI.
    vk::DataGrid &grid = *bill->FCdss3;
    const int column = grid.columns().indexOfField(QStringLiteral("FUnit"));
    vk::GridColumn unit = grid.columns().at(column);
    unit.lookup.list = &units;
    unit.lookup.keyField = QStringLiteral("VKI");
    grid.columns().set(column, unit);
    Press();
    // 10 X make 3 kits: X 12 with the source's BOX, Y 6 with U-Y, the row whose FNumber is Y, and
    // Z 3 with no unit.
    EXPECT_EQ(Dump(parts, {QStringLiteral("FItem"), QStringLiteral("FQty"), QStringLiteral("FUnit")}),
              QStringLiteral("X 12 BOX; Y 6 U-Y; Z 3 "));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    ExpectFree();
}

// A component at 0 per kit must be refused; the box names kit K9, and the kit line keeps its 7.
TEST_F(Merge, AKitWhoseComponentCountsZeroIsRefusedByNameBeforeAnyChange)
{
    proxy.bom.appendRecord({QStringLiteral("K9"), QStringLiteral("X"), 0.0});
    Script(Kit);
    vk::DataSet &kits = Lines("Cdss", {QStringLiteral("FItem"), QStringLiteral("FQty")}, {{"K9", 7.0}});
    Lines("Cdss2", {QStringLiteral("VKI"), QStringLiteral("FItem"), QStringLiteral("FQty")}, {{"{S1}", "X", 3.0}});
    Lines("Cdss3", {QStringLiteral("FItem"), QStringLiteral("FQty"), QStringLiteral("FKQty")}, {});
    Press();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().contains(QStringLiteral("K9"))) << boxes.first().toStdString();
    EXPECT_EQ(Dump(kits, {QStringLiteral("FItem"), QStringLiteral("FQty")}), QStringLiteral("K9 7"));
    ExpectFree();
}

TEST_F(Merge, KitsThenMergeOnOneLine)
{
    // The kits' components go on into the merged lines in the same run.
    proxy.bom.appendRecord({QStringLiteral("K"), QStringLiteral("X"), 4.0});
    proxy.bom.appendRecord({QStringLiteral("K"), QStringLiteral("Y"), 2.0});
    // Kit is appended before SumtoBill, and FCdss3 is both TMtoBill's target and SumtoBill's
    // source.
    Script(Kit + QStringLiteral("SumtoBill(SumBill:FCdss4,FromBill:FCdss3,SumBillKeyS:FItem,FromBillKeyS:FItem,"
                                "FromBillQty:FQty,SumBillQty:FQty,);"));
    Lines("Cdss", {QStringLiteral("FItem"), QStringLiteral("FQty")}, {});
    Lines("Cdss2", {QStringLiteral("VKI"), QStringLiteral("FItem"), QStringLiteral("FQty")}, {{"{S1}", "X", 10.0}});
    Lines("Cdss3", {QStringLiteral("FItem"), QStringLiteral("FQty"), QStringLiteral("FKQty")}, {});
    vk::DataSet &merged = Lines("Cdss4", {QStringLiteral("FItem"), QStringLiteral("FQty")}, {});
    Press();
    // 10 X make 3 kits, so 12 X and 6 Y reach the merged lines in the same press.
    EXPECT_EQ(Dump(merged, {QStringLiteral("FItem"), QStringLiteral("FQty")}), QStringLiteral("X 12; Y 6"));
    ExpectFree();
}

TEST_F(Merge, WriteOffRaisesEachRowByTheAvailableAmountUpToItsFull)
{
    struct Case {
        const char *what;
        QString source;
        Rows rows; // FAmount, FSu, FNum
        QString out;
    };
    // Written off so far plus available, up to the row's amount: 30 + 50 = 80, and 30 + 90 = 120
    // is held at 100. Null on both gives 0. Header Cds1.FAmount 50 against three rows of 40 gives
    // every row 40, not 50 spread among them.
    const Case cases[] = {
        {"100 / 30 with 50 available", "FNum", {{100.0, 30.0, 50.0}}, "80"},
        {"100 / 30 with 90 available", "FNum", {{100.0, 30.0, 90.0}}, "100"},
        {"nothing written off yet, nothing available", "FNum", {{40.0, vk::Variant::null(), vk::Variant::null()}}, "0"},
        {"the header's 50 for three rows of 40: not shared out",
         "Cds1.FAmount",
         {{40.0, 0.0, 0.0}, {40.0, 0.0, 0.0}, {40.0, 0.0, 0.0}},
         "40 40 40"},
    };
    for (const Case &c : cases) {
        Fresh();
        vk::DataSet &rows =
            Lines("Cdss2", {QStringLiteral("FAmount"), QStringLiteral("FSu"), QStringLiteral("FNum")}, c.rows);
        // The command is read from the action's tool tip; only the source of the available amount
        // differs per case.
        bill->Action(QStringLiteral("ActAutoSu"))
            ->setToolTip(QStringLiteral("OnAutoSu(SuBill:Cdss2,FSuAmt:FAmount,SetSu:FSu,WSuAmt:%1,);").arg(c.source));
        Press("ActAutoSu");
        QStringList out;
        for (rows.first(); !rows.eof(); rows.next())
            out << rows.fieldByName(QStringLiteral("FSu")).asString();
        EXPECT_EQ(out.join(QLatin1Char(' ')), c.out) << c.what;
        EXPECT_TRUE(boxes.isEmpty()) << c.what;
        ExpectFree();
    }
}

TEST_F(Merge, WriteOffWithoutItsCommandOrWithAMissingFieldChangesNothing)
{
    vk::DataSet &rows = Lines("Cdss2", {QStringLiteral("FAmount"), QStringLiteral("FSu"), QStringLiteral("FNum")},
                              {{100.0, 30.0, 50.0}});
    QAction *su = bill->Action(QStringLiteral("ActAutoSu"));
    // A tool tip naming another command leaves the press without effect and without a box.
    su->setToolTip(QStringLiteral("OnOther(SuBill:Cdss2,);"));
    Press("ActAutoSu");
    EXPECT_TRUE(boxes.isEmpty());
    // A field missing from Cds1 gives one configuration box, and FSu keeps its 30.
    su->setToolTip(QStringLiteral("OnAutoSu(SuBill:Cdss2,FSuAmt:FAmount,SetSu:FSu,WSuAmt:Cds1.FNone,);"));
    Press("ActAutoSu");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().startsWith(QStringLiteral(u"系统模块Zelvo0603配置错误")));
    EXPECT_EQ(rows.fieldByName(QStringLiteral("FSu")).asFloat(), 30.0);
    EXPECT_EQ(rows.changeCount(), 0);
    ExpectFree();

    // "项目填入" reads its command and leaves every line as it was.
    QAction *fill = bill->Action(QStringLiteral("ActAutoReSetting"));
    fill->setToolTip(QStringLiteral("OnAutoReSetting(SuBill:Cdss2,);"));
    Press("ActAutoReSetting");
    EXPECT_EQ(rows.changeCount(), 0);
    // Lines below show no change either; the header's one change is the row SetUp appended.
    EXPECT_EQ(bill->Cds1().changeCount(), 1); // the header row the fixture appended, nothing more
    ExpectFree();
}

TEST_F(Merge, ABusyWindowMergesNothing)
{
    Script(Base + QStringLiteral(");"));
    vk::DataSet &sum = Lines("Cdss", {QStringLiteral("FItem"), QStringLiteral("FQty"), QStringLiteral("FBillNos")}, {});
    Lines("Cdss2", {QStringLiteral("FItem"), QStringLiteral("FQty"), QStringLiteral("FBillNo")}, {{"A", 3.0, "B1"}});
    // false: the mark is taken now, so the window is busy.
    ASSERT_FALSE(bill->TryBeginBusy());
    Press();
    // The press while busy left the lines empty.
    EXPECT_TRUE(sum.isEmpty());
    bill->EndBusy();
    // Once the mark is given back, the same press makes the one line.
    Press();
    EXPECT_EQ(sum.recordCount(), 1);
    ExpectFree();
}

TEST(LongUpStep, RunsPendingEventsAndRenewsTheWatchdog)
{
    static int argc = 1;
    static char arg0[] = "test_bill_merge";
    static char *argv[] = {arg0, nullptr};
    // This test has no fixture, so it makes the application itself the same way SetUpTestSuite
    // does.
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
    TFBILL bill;
    bool ran = false;
    // A zero-delay timer runs only when events are pumped, so ran shows that the step pumped them.
    QTimer::singleShot(0, [&] { ran = true; });
    // Zero, so a renewed stamp is seen as a value above 0.
    bill.FLongUpStamp = 0;
    // Row 2 of 9; the label shows the row number.
    bill.LongUpStep(2, 9);
    EXPECT_TRUE(ran);
    EXPECT_GT(bill.FLongUpStamp, 0);
    EXPECT_TRUE(bill.Timer1->isActive());
    EXPECT_EQ(bill.Label2->text(), QStringLiteral("2"));
    // Steps in quick succession: the last row is shown whatever came between.
    for (int row = 3; row <= 9; ++row)
        bill.LongUpStep(row, 9);
    EXPECT_EQ(bill.Label2->text(), QStringLiteral("9"));
    // Stopped so the watchdog does not fire after the window is gone.
    bill.Timer1->stop();
}

} // namespace
