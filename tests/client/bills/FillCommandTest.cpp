// Field scripts that fill detail grids and carry header values on, on a hand-built window:
// stored-query merges of both forms, bill-of-material statements and merges, the push of
// header values through two grids and a chain, the lock date, change queries and the
// combo-column cases.
#include "bills/BomItemToBill.h"
#include "bills/ComboColumnCommands.h"
#include "bills/UBill.h"
#include "rules/SourcePick.h"

#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/Field.h"
#include "forms/ModalHook.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "grid/editors/ChoiceEditors.h"
#include "grid/editors/DateEditors.h"
#include "support/ZoneRule.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <thread>

namespace {

using vk::FieldType;

// Builds a dataset with the given fields and rows and returns its bytes wrapped in a Variant, the
// form the proxy hands back from OpenData and OpenDataDB.
vk::Variant Packet(const vk::FieldDefs &defs, const QList<vk::VariantList> &rows)
{
    vk::DataSet ds;
    ds.createDataSet(defs);
    for (const vk::VariantList &r : rows)
        ds.appendRecord(r);
    return vk::Variant::fromBytes(ds.data());
}

// Fields of every stored-query result below; NewId is the row's own key, which the lookup-form
// test finds in a new line's VKI.
const vk::FieldDefs ResultFields = {{QStringLiteral("NewId"), FieldType::String, 38},
                                    {QStringLiteral("FItem"), FieldType::String, 20},
                                    {QStringLiteral("FQty"), FieldType::Float},
                                    {QStringLiteral("FPrice"), FieldType::Float}};

// Answers the stored query's text, bill numbers and result packets; keeps every text sent.
class RecordingProxy : public TKQW {
public:
    // Each text is kept before it is answered, so Sent can count it. A text containing sysQuery
    // gets a stored query whose :FTemplate placeholder takes the picked key, a text containing
    // GetBillNo gets a fixed bill number, and anything else gets null.
    vk::Variant GetVar(const QString &sql) override
    {
        sent.push_back(sql);
        if (sql.contains(QLatin1String("sysQuery")))
            return vk::Variant(QStringLiteral("SELECT * FROM T WHERE k = :FTemplate"));
        if (sql.contains(QLatin1String("GetBillNo")))
            return vk::Variant(QStringLiteral("XS202403001"));
        return vk::Variant::null();
    }
    // Both open calls return the same packet, which each test sets in rows before it acts.
    vk::Variant OpenData(const QString &sql) override
    {
        sent.push_back(sql);
        return rows;
    }
    vk::Variant OpenDataDB(const QString &, const QString &sql) override
    {
        sent.push_back(sql);
        return rows;
    }
    std::vector<QString> sent;
    vk::Variant rows;
};

class FillCommands : public ::testing::Test {
protected:
    // Widgets need an application object; one is made only if none exists, and argc and argv are
    // static because QApplication keeps using them.
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char arg0[] = "test_bill_fill_commands";
        static char *argv[] = {arg0, nullptr};
        if (!QCoreApplication::instance())
            new QApplication(argc, argv);
    }

    // DBNAME, UseCOMPANIES and VkUser are globals that end up in the GetBillNo call text the
    // lock-date test checks.
    void SetUp() override
    {
        bill.Proxy = &proxy;
        bill.ModuleIdText = QStringLiteral("Zelvo0301");
        DBNAME = QStringLiteral("SYS");
        UseCOMPANIES = QStringLiteral("CO");
        VkUser = QStringLiteral("AD");
        // CDS holds one change-query row per case: the field it answers for, FCustNo, the grid,
        // FCdss, and in FLookUpFileds the query text with its target:source tail.
        vk::DataSet &cds = bill.AddDataSet(QStringLiteral("CDS"));
        cds.createDataSet({{QStringLiteral("FFiled"), FieldType::String, 30},
                           {QStringLiteral("FTableType"), FieldType::String, 30},
                           {QStringLiteral("FLookUpFileds"), FieldType::String, 400}});
        vk::DataSet &h = bill.Cds1();
        h.createDataSet({{QStringLiteral("FBillNo"), FieldType::String, 20},
                         {QStringLiteral("FDate"), FieldType::DateTime},
                         {QStringLiteral("FTemplate"), FieldType::String, 20},
                         {QStringLiteral("FCustomer"), FieldType::String, 20},
                         {QStringLiteral("FProduct"), FieldType::String, 20},
                         {QStringLiteral("FStock"), FieldType::String, 20}});
        // One header record whose bill number, XS-OLD, must survive a refused date.
        h.appendRecord({QStringLiteral("XS-OLD")});
        h.first();

        vk::DataSet &l = lines();
        // Field order matters: AddLine sets values by position, so VKI is first and FItemID is the
        // tenth value the change-query test passes.
        l.createDataSet({{QStringLiteral("VKI"), FieldType::String, 38},
                         {QStringLiteral("FItem"), FieldType::String, 20},
                         {QStringLiteral("FQty"), FieldType::Float},
                         {QStringLiteral("FPrice"), FieldType::Float},
                         {QStringLiteral("FNote"), FieldType::String, 40},
                         {QStringLiteral("FAmount"), FieldType::Float},
                         {QStringLiteral("FKind"), FieldType::String, 4},
                         {QStringLiteral("FCust"), FieldType::String, 20},
                         {QStringLiteral("FCustNo"), FieldType::String, 20},
                         {QStringLiteral("FItemID"), FieldType::String, 20}});
        // VKI, FCust and FItemID get no column; SetScript needs the field it names to have a
        // column here.
        for (const char *f : {"FItem", "FQty", "FPrice", "FNote", "FAmount", "FKind", "FCustNo"})
            grid().columns().add(vk::GridColumn(QString::fromLatin1(f)));
        grid().setDataSet(&l);
        // The item column's own script marks the lines it ran for.
        SetScript(grid(), QStringLiteral("FItem"), QStringLiteral("GetStringtoField(GetString:fired,ToField:FNote);"));
        bill.BindDetailHandler(grid(), QStringLiteral("FItem"), QStringLiteral("ColumnUpdateData"));

        // A second detail set, Cdss2, is the bill-of-material and push target; its grid FCdss2
        // shows FItem and FQty.
        vk::DataSet &m = *bill.DetailDataSet(QStringLiteral("Cdss2"));
        m.createDataSet({{QStringLiteral("VKI"), FieldType::String, 38},
                         {QStringLiteral("FItem"), FieldType::String, 20},
                         {QStringLiteral("FQty"), FieldType::Float},
                         {QStringLiteral("FCust"), FieldType::String, 20}});
        for (const char *f : {"FItem", "FQty"})
            bill.FCdss2->columns().add(vk::GridColumn(QString::fromLatin1(f)));
        bill.FCdss2->setDataSet(&m);

        // The lookup combo and the combo box both edit FTemplate, the field named by SetFileds and
        // read by the stored query's :FTemplate.
        combo = new vk::DbLookupCombo(&bill);
        combo->setDataField(&h, QStringLiteral("FTemplate"));
        box = new vk::DbComboBox(&bill);
        box->setDataField(&h, QStringLiteral("FTemplate"));
        bill.EndLongUp(); // built: the working panel goes
    }

    vk::DataGrid &grid() { return *bill.FCdss; }
    vk::DataSet &lines() { return *bill.DetailDataSet(QStringLiteral("Cdss")); }

    // Works on a copy of the column and writes it back with set; indexOfField's result is used as
    // it comes, so the field must have a column.
    static void SetScript(vk::DataGrid &g, const QString &field, const QString &script)
    {
        const int at = g.columns().indexOfField(field);
        vk::GridColumn c = g.columns().at(at);
        c.script = script;
        g.columns().set(at, c);
    }

    // Values go to fields by position; an unassigned value leaves that field as append left it,
    // fields past the list's end are not touched, and the line is then posted.
    void AddLine(vk::DataSet &ds, const vk::VariantList &values)
    {
        ds.append();
        for (int i = 0; i < values.size(); ++i)
            if (!values[i].isUnassigned())
                ds.field(i).setValue(values[i]);
        ds.post();
    }

    // "item:qty:price" per line, "|" between lines; an empty price is "-".
    QString Lines()
    {
        // QString::number drops trailing zeros, so a quantity of 20.0 shows as 20 and a line reads
        // I2:20:7.5.
        QStringList out;
        vk::DataSet &l = lines();
        for (int pos = 1; pos <= l.recordCount(); ++pos) {
            l.setRecNo(pos);
            const vk::Variant p = l.fieldByName(QStringLiteral("FPrice")).value();
            out << l.fieldByName(QStringLiteral("FItem")).asString() + QLatin1Char(':') +
                       QString::number(l.fieldByName(QStringLiteral("FQty")).value().toDouble()) + QLatin1Char(':') +
                       (p.isNullOrUnassigned() ? QStringLiteral("-") : QString::number(p.toDouble()));
        }
        return out.join(QLatin1Char('|'));
    }
    QString Column(vk::DataSet &ds, const char *field)
    {
        QStringList out;
        for (int pos = 1; pos <= ds.recordCount(); ++pos) {
            ds.setRecNo(pos);
            out << ds.fieldByName(QString::fromLatin1(field)).asString();
        }
        return out.join(QLatin1Char('|'));
    }

    // Gives the editor its script text and binds it under a field-type name, LookUP, ComboBox or
    // DateTime.
    void Header(QWidget *editor, const QString &kind, const QString &script)
    {
        vk::setUpdateDataStr(editor, script);
        bill.BindHeaderEditor(editor, kind);
    }
    // Acts as a choice in the lookup combo: the key is both the shown text and the value, and the
    // UpdateData is returned so a caller can read handled.
    vk::UpdateData Pick(const QString &key)
    {
        vk::UpdateData u{key, vk::Variant(key)};
        bill.DBLookupComboboxEhUpdateData(combo, u);
        return u;
    }
    // Tries the bill's data lock from a second thread and reports whether it was got; the fill
    // tests end here to show their handler let the lock go.
    bool LockFree()
    {
        bool free = false;
        std::thread([&] {
            auto l = bill.DataLock();
            free = l.owns_lock();
        }).join();
        return free;
    }
    size_t Sent(const QString &part)
    {
        size_t n = 0;
        for (const QString &s : proxy.sent)
            n += s.contains(part) ? 1 : 0;
        return n;
    }

    // proxy is declared before bill, so it outlives the bill that points at it.
    RecordingProxy proxy;
    TFBILL bill;
    vk::DbLookupCombo *combo = nullptr;
    vk::DbComboBox *box = nullptr;
    // boxes keeps the text of every message box in order; answer is what every modal request
    // returns, Yes unless a test changes it.
    std::vector<QString> boxes;
    vk::ModalResult answer = vk::ModalResult::Yes;
    // Catches each modal request while the fixture lives, records a box's text and answers with
    // answer.
    vk::ScopedModalHook hook{[this](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box)
            boxes.push_back(r.box->text);
        return answer;
    }};
};

} // namespace

// Lines start as I1 (qty 1, price 5) and I2 (2, 4); the query returns I2 (20, 7.5) and I3 (30, 9),
// matched on FItem. By default I2 is overwritten and I3 appended; CheckISNull:FPrice keeps I2's
// price 4 since it is not empty; NotLocateAppend:False drops I3; IsDeleteOld:True leaves only the
// result.
TEST_F(FillCommands, StoredQueryRowsMergeIntoTheLinesByTheirKeys)
{
    struct Case {
        const char *what;
        QString extra; // keys added to the script
        QString expected;
    };
    const Case cases[] = {
        {"a matched line is edited, a new one appended", QString(), QStringLiteral("I1:1:5|I2:20:7.5|I3:30:9")},
        {"old lines go first", QStringLiteral("IsDeleteOld:True,"), QStringLiteral("I2:20:7.5|I3:30:9")},
        {"a listed price fills only an empty one", QStringLiteral("CheckISNull:FPrice,"),
         QStringLiteral("I1:1:5|I2:20:4|I3:30:9")},
        {"unmatched rows skipped", QStringLiteral("NotLocateAppend:False,"), QStringLiteral("I1:1:5|I2:20:7.5")},
        {"unmatched rows after the last line", QStringLiteral("LastAppend:True,"),
         QStringLiteral("I1:1:5|I2:20:7.5|I3:30:9")},
        {"the result ordered by IndexField", QStringLiteral("IndexField:FQty,IsDeleteOld:True,"),
         QStringLiteral("I3:3:9|I2:20:7.5")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        lines().emptyDataSet();
        AddLine(lines(), {vk::Variant(), QStringLiteral("I1"), 1.0, 5.0});
        AddLine(lines(), {vk::Variant(), QStringLiteral("I2"), 2.0, 4.0});
        // For the IndexField case I3 gets qty 3, so ordering by FQty puts it before I2's 20 though
        // the query lists I2 first.
        const bool ordered = c.extra.contains(QLatin1String("IndexField"));
        proxy.rows = Packet(ResultFields, {{QStringLiteral("{N1}"), QStringLiteral("I2"), 20.0, 7.5},
                                           {QStringLiteral("{N2}"), QStringLiteral("I3"), ordered ? 3.0 : 30.0, 9.0}});
        Header(combo, QStringLiteral("LookUP"),
               QStringLiteral("GetQueryToBill(QueryBill:Q1,SetFileds:FTemplate,ToBill:Cdss,SetBillKey:FItem,"
                              "SetBillFieldS:NewId/FItem/FQty/FPrice,") +
                   c.extra + QStringLiteral(");"));
        Pick(QStringLiteral("T1"));
        EXPECT_EQ(Lines(), c.expected);
        // A fill must give back the data lock in every variant.
        EXPECT_TRUE(LockFree());
        EXPECT_FALSE(bill.Panel4->isVisibleTo(&bill)); // the working panel ended
    }
}

// With IsOnF7Bill:True the matched line I2 keeps its own VKI {OLD} and only the new I3 takes its
// NewId {N2}; both lines show fired, so the item column's script ran for each. The afterPost
// wrapper records whether FBulkFill was set during any post, and the flag must be clear once the
// pick ends.
TEST_F(FillCommands, TheLookupFormWritesTheKeyFirstAndRunsTheColumnsOwnScripts)
{
    AddLine(lines(), {QStringLiteral("{OLD}"), QStringLiteral("I2"), 2.0});
    proxy.rows = Packet(ResultFields, {{QStringLiteral("{N1}"), QStringLiteral("I2"), 20.0, 7.5},
                                       {QStringLiteral("{N2}"), QStringLiteral("I3"), 30.0, 9.0}});
    bool bulkDuring = false;
    Header(combo, QStringLiteral("LookUP"),
           QStringLiteral("GetQueryToBill(QueryBill:Q1,SetFileds:FTemplate,ToBill:Cdss,SetBillKey:FItem,"
                          "SetBillFieldS:NewId/FItem/FQty,IsOnF7Bill:True,);"));
    // The fixture's own afterPost is kept and called, so wrapping it changes only what is
    // recorded.
    const vk::DataSet::Handler own = lines().afterPost;
    lines().afterPost = [&](vk::DataSet &ds) {
        bulkDuring = bulkDuring || bill.FBulkFill;
        if (own)
            own(ds);
    };
    Pick(QStringLiteral("O'Hara"));
    // The query saw the entered key, quoted as data.
    EXPECT_EQ(Sent(QStringLiteral("WHERE k = 'O''Hara'")), 1u);
    EXPECT_EQ(Column(lines(), "VKI"), QStringLiteral("{OLD}|{N2}"));
    EXPECT_EQ(Column(lines(), "FNote"), QStringLiteral("fired|fired"));
    EXPECT_TRUE(bulkDuring);
    EXPECT_FALSE(bill.FBulkFill);
}

// Lines I1, I4 and I2 meet a result of I2 and I3, so I1 and I4 are lacking. Yes to the first
// question removes both; No is asked twice and keeps them. MessageField:FNote with
// MessageDefault:old marks the lines that were already there, the matched I2 too, while the new I3
// ran the item script.
TEST_F(FillCommands, TheComboFormMarksOldLinesAndAsksForLinesTheResultLacks)
{
    struct Case {
        vk::ModalResult answer;
        size_t questions;
        QString expected;
    };
    const Case cases[] = {
        {vk::ModalResult::Yes, 1, QStringLiteral("I2:20:7.5|I3:30:9")},
        {vk::ModalResult::No, 2, QStringLiteral("I1:1:5|I4:4:1|I2:20:7.5|I3:30:9")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.questions);
        lines().emptyDataSet();
        boxes.clear();
        AddLine(lines(), {vk::Variant(), QStringLiteral("I1"), 1.0, 5.0});
        AddLine(lines(), {vk::Variant(), QStringLiteral("I4"), 4.0, 1.0});
        AddLine(lines(), {vk::Variant(), QStringLiteral("I2"), 2.0, 4.0});
        proxy.rows = Packet(ResultFields, {{QStringLiteral("{N1}"), QStringLiteral("I2"), 20.0, 7.5},
                                           {QStringLiteral("{N2}"), QStringLiteral("I3"), 30.0, 9.0}});
        Header(box, QStringLiteral("ComboBox"),
               QStringLiteral("GetQueryToBill(QueryBill:Q1,SetFileds:FTemplate,ToBill:Cdss,SetBillKey:FItem,"
                              "SetBillFieldS:FItem/FQty/FPrice,MessageField:FNote,MessageDefault:old,);"));
        answer = c.answer;
        vk::UpdateData u{QStringLiteral("A"), vk::Variant(QStringLiteral("A"))};
        bill.DBComboBoxEhUpdateData(box, u);
        EXPECT_EQ(Lines(), c.expected);
        // Only the question about lines the result lacks is counted; other boxes do not change the
        // count.
        EXPECT_EQ(std::count(boxes.begin(), boxes.end(), QStringLiteral(u"检测到有不同项目，是否删除！")),
                  static_cast<long>(c.questions));
        EXPECT_TRUE(LockFree());
    }
    // Kept lines carry the mark; lines the query brought ran the item's script.
    EXPECT_EQ(Column(lines(), "FNote"), QStringLiteral("old|old|old|fired"));
}

// IsDeleteOld empties the lines even when the result has no rows. A target the bill lacks, Cdss9,
// leaves the lines as they were and shows a box naming it.
TEST_F(FillCommands, AnEmptyResultAndAMissingTarget)
{
    AddLine(lines(), {vk::Variant(), QStringLiteral("I1"), 1.0, 5.0});
    proxy.rows = Packet(ResultFields, {});
    Header(combo, QStringLiteral("LookUP"),
           QStringLiteral(
               "GetQueryToBill(QueryBill:Q1,ToBill:Cdss,SetBillKey:FItem,SetBillFieldS:FItem,IsDeleteOld:True,);"));
    Pick(QStringLiteral("T1"));
    EXPECT_EQ(Lines(), QStringLiteral("")); // IsDeleteOld clears before the copy finds no rows
    lines().emptyDataSet();
    AddLine(lines(), {vk::Variant(), QStringLiteral("I1"), 1.0, 5.0});
    Header(combo, QStringLiteral("LookUP"),
           QStringLiteral("GetQueryToBill(QueryBill:Q1,ToBill:Cdss9,SetBillKey:FItem,SetBillFieldS:FItem,);"));
    Pick(QStringLiteral("T1"));
    EXPECT_EQ(Lines(), QStringLiteral("I1:1:5"));
    ASSERT_FALSE(boxes.empty()); // a missing target ends the handler with the error
    EXPECT_TRUE(boxes.back().contains(QLatin1String("Cdss9")));
    EXPECT_TRUE(LockFree());
}

// BomItemSql builds SELECT NewId() NewId, then the GetFileds split at '/', a doubled '//' being
// one '/', FROM the Getbill table. Conditions are joined by and, a SrurceFilter goes first, and a
// condition flagged null compares isnull(field, sentinel) with the sentinel; OrderBy replaces the
// default Order By MASVKI,FEntryID. The quote in O'1 is doubled.
TEST_F(FillCommands, BillOfMaterialStatements)
{
    struct Case {
        const char *what;
        QString params;
        QList<BomCondition> conditions;
        QString expected;
    };
    const QString sentinel = QStringLiteral("{ffffffff-ffff-ffff-ffff-ffffffffffff}");
    const Case cases[] = {
        {"three columns, one condition",
         QStringLiteral("GetFileds:FItem/FQty/FUnit,Getbill:BomEntry,"),
         {{QStringLiteral("FParent"), QStringLiteral("P1")}},
         QStringLiteral(
             "SELECT NewId() NewId,FItem,FQty,FUnit FROM BomEntry WHERE FParent='P1' Order By MASVKI,FEntryID")},
        {"a null source matches the sentinel",
         QStringLiteral("GetFileds:FItem,Getbill:BomEntry,"),
         {{QStringLiteral("FParent"), QStringLiteral("P1")}, {QStringLiteral("FStock"), QString(), true}},
         QStringLiteral("SELECT NewId() NewId,FItem FROM BomEntry WHERE FParent='P1' and isnull(FStock,'") + sentinel +
             QStringLiteral("')='") + sentinel + QStringLiteral("'  Order By MASVKI,FEntryID")},
        {"a quote stays data; a filter leads; the column form's order",
         QStringLiteral("GetFileds:FItem//FNo,Getbill:Bom,SrurceFilter:FOk=1,OrderBy:FItem,"),
         {{QStringLiteral("FParent"), QStringLiteral("O'1")}},
         QStringLiteral("SELECT NewId() NewId,FItem/FNo FROM Bom WHERE FOk=1 and FParent='O''1' Order By FItem")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BomItemSql(c.params, c.conditions), c.expected);
    }
}

// Header form: FParent pairs with Cds1.FTemplate, the combo's own field, and is left out, while
// FStock is null and so compares through the sentinel. The rows merge on FItem: M2 keeps VKI {OLD}
// and takes qty 3, and M1 is appended with {B1}.
TEST_F(FillCommands, BillOfMaterialMergesFromTheHeaderAndFromAColumn)
{
    const vk::FieldDefs bom = {{QStringLiteral("NewId"), FieldType::String, 38},
                               {QStringLiteral("FItem"), FieldType::String, 20},
                               {QStringLiteral("FQty"), FieldType::Float}};
    proxy.rows = Packet(bom, {{QStringLiteral("{B1}"), QStringLiteral("M1"), 2.0},
                              {QStringLiteral("{B2}"), QStringLiteral("M2"), 3.0}});
    vk::DataSet &m = *bill.DetailDataSet(QStringLiteral("Cdss2"));
    AddLine(m, {QStringLiteral("{OLD}"), QStringLiteral("M2"), 1.0});
    // Header form: the combo's own field is no condition; a null store matches the sentinel.
    Header(combo, QStringLiteral("LookUP"),
           QStringLiteral("GetBomItemToBill(GetFileds:FItem/FQty,Getbill:BomEntry,GetWhereFileds:FParent/FStock,"
                          "SetWhereFileds:Cds1.FTemplate/Cds1.FStock,ToBill:Cdss2,ToBillKeyFiled:FItem,);"));
    Pick(QStringLiteral("P1"));
    ASSERT_FALSE(proxy.sent.empty());
    EXPECT_EQ(proxy.sent.back(), QStringLiteral("SELECT NewId() NewId,FItem,FQty FROM BomEntry WHERE "
                                                "isnull(FStock,'{ffffffff-ffff-ffff-ffff-ffffffffffff}')="
                                                "'{ffffffff-ffff-ffff-ffff-ffffffffffff}'  Order By MASVKI,FEntryID"));
    EXPECT_EQ(Column(m, "FItem"), QStringLiteral("M2|M1"));
    EXPECT_EQ(Column(m, "VKI"), QStringLiteral("{OLD}|{B1}"));
    EXPECT_EQ(Column(m, "FQty"), QStringLiteral("3|2"));
    EXPECT_TRUE(LockFree());

    // Column form: the entered value is the condition, typed text and all.
    m.emptyDataSet();
    // Cdss2 was emptied, so the column form's rows arrive in result order, M1 then M2; the P0 line
    // is the line whose item is entered.
    AddLine(lines(), {vk::Variant(), QStringLiteral("P0"), 1.0});
    SetScript(grid(), QStringLiteral("FItem"),
              QStringLiteral("GetBomItemToBill(GetFileds:FItem/FQty,Getbill:BomEntry,GetWhereFileds:FParent,"
                             "SetWhereFileds:FItem,ToBill:Cdss2,ToBillKeyFiled:FItem,OrderBy:FEntryID,);"));
    vk::UpdateData u{QStringLiteral("P'9"), vk::Variant(QStringLiteral("P'9"))};
    // Calls the column's update handler with the typed P'9; the statement doubles its quote and
    // the line keeps the raw text.
    grid().columns().at(grid().columns().indexOfField(QStringLiteral("FItem"))).onUpdateData(u);
    EXPECT_EQ(proxy.sent.back(),
              QStringLiteral("SELECT NewId() NewId,FItem,FQty FROM BomEntry WHERE FParent='P''9' Order By FEntryID"));
    EXPECT_EQ(lines().fieldByName(QStringLiteral("FItem")).asString(), QStringLiteral("P'9"));
    EXPECT_EQ(Column(m, "FItem"), QStringLiteral("M1|M2"));
    EXPECT_TRUE(LockFree());
}

// The field tags index FDefaultTexts: tag 1 fields follow Cds1.FCustomer and the tag 2 field
// follows Cdss.FCust. So one push fills FCust in Cdss and Cdss2 and, through Cdss's FCust, FFollow
// in Cdss3.
TEST_F(FillCommands, AHeaderValueGoesIntoTwoGridsAndOnThroughAChain)
{
    bill.Built().FDefaultTexts = {QString(), QStringLiteral("GetMainField(Cds1:FCustomer)"),
                                  QStringLiteral("GetMainField(Cdss:FCust)")};
    vk::DataSet &m = *bill.DetailDataSet(QStringLiteral("Cdss2"));
    vk::DataSet &third = *bill.DetailDataSet(QStringLiteral("Cdss3"));
    third.createDataSet({{QStringLiteral("FFollow"), FieldType::String, 20}});
    bill.Built().FDetailDataSets = {&lines(), &m, &third};
    lines().fieldByName(QStringLiteral("FCust")).setTag(1);
    m.fieldByName(QStringLiteral("FCust")).setTag(1);
    third.fieldByName(QStringLiteral("FFollow")).setTag(2); // follows Cdss.FCust
    for (int i = 0; i < 2; ++i) {
        AddLine(lines(), {vk::Variant(), QStringLiteral("I%1").arg(i)});
        AddLine(m, {vk::Variant(), QStringLiteral("M%1").arg(i)});
        AddLine(third, {QStringLiteral("x")});
    }
    // A direct push of C9, no editor involved.
    bill.PushMainField(QStringLiteral("GetMainField(Cds1:FCustomer)"), vk::Variant(QStringLiteral("C9")));
    EXPECT_EQ(Column(lines(), "FCust"), QStringLiteral("C9|C9"));
    EXPECT_EQ(Column(m, "FCust"), QStringLiteral("C9|C9"));
    EXPECT_EQ(Column(third, "FFollow"), QStringLiteral("C9|C9"));

    // Through the lookup combo: a grid in edit is skipped; "No" pushes nothing; an empty field asks nothing.
    combo->setDataField(&bill.Cds1(), QStringLiteral("FCustomer"));
    // With the header already in edit holding C1, picking C2 asks once; Cdss and Cdss3 take C2
    // while Cdss2, in edit at record 1, keeps C9 after its cancel.
    Header(combo, QStringLiteral("LookUP"), QStringLiteral("SetDsPostEdit();"));
    bill.Cds1().edit();
    bill.Cds1().fieldByName(QStringLiteral("FCustomer")).setValue(vk::Variant(QStringLiteral("C1")));
    m.setRecNo(1);
    m.edit();
    Pick(QStringLiteral("C2"));
    EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral(u"是否更新明细表！")});
    EXPECT_EQ(Column(lines(), "FCust"), QStringLiteral("C2|C2"));
    EXPECT_EQ(Column(third, "FFollow"), QStringLiteral("C2|C2"));
    m.cancel();
    EXPECT_EQ(Column(m, "FCust"), QStringLiteral("C9|C9"));
    EXPECT_TRUE(LockFree());
    answer = vk::ModalResult::No;
    Pick(QStringLiteral("C3"));
    EXPECT_EQ(Column(lines(), "FCust"), QStringLiteral("C2|C2"));
    boxes.clear();
    bill.Cds1().fieldByName(QStringLiteral("FCustomer")).setValue(vk::Variant::null());
    Pick(QStringLiteral("C4"));
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(LockFree());
}

// 31 Dec 2023 is before the lock date of 1 Jan 2024, so it is marked handled, a box is shown, no
// GetBillNo text is sent, XS-OLD stays and FCust, tag 1 following Cds1.FDate, stays empty. 15 Mar
// 2024 passes: handled stays false, the bill number comes from GetBillNo and the lines take the
// date after one question.
TEST_F(FillCommands, ADateBeforeTheLockDateDrawsNoNumberAndIsNotPushed)
{
    LookDate = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
    bill.Built().FDefaultTexts = {QString(), QStringLiteral("GetMainField(Cds1:FDate)")};
    bill.Built().FDetailDataSets = {&lines()};
    lines().fieldByName(QStringLiteral("FCust")).setTag(1);
    AddLine(lines(), {vk::Variant(), QStringLiteral("I1")});
    auto *date = new vk::DbDateEdit(&bill);
    date->setDataField(&bill.Cds1(), QStringLiteral("FDate"));
    Header(date, QStringLiteral("DateTime"), QStringLiteral("GetBillNo(SetBillNoFiled:FBillNo,);"));

    vk::UpdateData refused{QString(), vk::Variant(QDate(2023, 12, 31))};
    bill.DBDateTimeUpdateData(date, refused);
    EXPECT_TRUE(refused.handled);
    EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral(u"日期不合法！")});
    EXPECT_EQ(Sent(QStringLiteral("GetBillNo")), 0u);
    EXPECT_EQ(bill.Cds1().fieldByName(QStringLiteral("FBillNo")).asString(), QStringLiteral("XS-OLD"));
    EXPECT_EQ(Column(lines(), "FCust"), QString());

    // Both are wall clocks: the evening before the lock date is refused whatever the zone's offset.
    {
        const ZoneRule zone("CST-8");
        vk::UpdateData evening{QString(), vk::Variant::fromOleDate(vk::toOleDate(QDate(2023, 12, 31), QTime(20, 0)))};
        bill.DBDateTimeUpdateData(date, evening);
        EXPECT_TRUE(evening.handled);
    }

    boxes.clear();
    vk::UpdateData taken{QString(), vk::Variant(QDate(2024, 3, 15))};
    bill.DBDateTimeUpdateData(date, taken);
    EXPECT_FALSE(taken.handled);
    // The call text is built from UseCOMPANIES, DBNAME, the module id, VkUser and the date, all
    // set in SetUp.
    EXPECT_EQ(Sent(QStringLiteral("[CO].[dbo].[GetBillNo] 'SYS','Zelvo0301','AD','2024-03-15'")), 1u);
    EXPECT_EQ(bill.Cds1().fieldByName(QStringLiteral("FBillNo")).asString(), QStringLiteral("XS202403001"));
    EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral(u"是否更新明细表！")});
    EXPECT_FALSE(Column(lines(), "FCust").isEmpty()); // the lines took the date
    EXPECT_TRUE(LockFree());
    // LookDate is global, so it is cleared for the tests that follow.
    LookDate = QDateTime();
}

// Changing FCustNo to M'1 puts that value where SDataChange stands, and header or line values
// where :Cds1!FCustomer or :FItem stand, quotes doubled whether or not the text quotes them; a
// placeholder ends at a space or at the end of the query. The tail FItem:FNumber writes the
// result's FNumber, I0009, into FItem. A null FNote runs no query and shows a box.
TEST_F(FillCommands, ChangeQueriesPutTheirValuesInAsData)
{
    struct Case {
        const char *what;
        QString text;
        QString sql; // "" : no query
        QString box;
        double qty = 2.5;
    };
    const Case cases[] = {
        {"the new value with its quote doubled",
         QStringLiteral(
             "SELECT FNumber FROM Item WHERE FModel = 'SDataChange' AND c = ':Cds1!FCustomer ' ;FItem:FNumber;"),
         QStringLiteral("SELECT FNumber FROM Item WHERE FModel = 'M''1' AND c = 'C''7 ' "), QString()},
        {"a name never eats the start of a longer one",
         QStringLiteral(
             "SELECT FNumber FROM T WHERE a = ':FItem ' AND b = ':FItemID ' AND n = 'SDataChange';FItem:FNumber;"),
         QStringLiteral("SELECT FNumber FROM T WHERE a = 'I1 ' AND b = '77 ' AND n = 'M''1'"), QString()},
        {"a placeholder at the end ends there",
         QStringLiteral("SELECT FNumber FROM T WHERE q = SDataChange AND p = :FQty;FItem:FNumber;"),
         QStringLiteral("SELECT FNumber FROM T WHERE q = M''1 AND p = 2.5"), QString()},
        {"a null placeholder runs nothing",
         QStringLiteral("SELECT FNumber FROM T WHERE n = ':FNote ' AND v = 'SDataChange';FItem:FNumber;"), QString(),
         QStringLiteral(u"参数不能为空！")},
        {"a number with every digit it holds and no exponent",
         QStringLiteral("SELECT FNumber FROM T WHERE n = 'SDataChange' AND p = :FQty ;FItem:FNumber;"),
         QStringLiteral("SELECT FNumber FROM T WHERE n = 'M''1' AND p = 99999999999999.98 "), QString(),
         99999999999999.98},
    };
    vk::DataSet &cds = *bill.FindDataSet(QStringLiteral("CDS"));
    bill.Cds1().edit();
    // The header customer C'7 is posted once for all cases; the first case shows it as 'C''7 '.
    bill.Cds1().fieldByName(QStringLiteral("FCustomer")).setValue(vk::Variant(QStringLiteral("C'7")));
    bill.Cds1().post();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cds.emptyDataSet();
        cds.appendRecord({QStringLiteral("FCustNo"), QStringLiteral("FCdss"), c.text});
        lines().emptyDataSet();
        // FItemID, the tenth field, is 77; FNote gets no value, which the null case relies on.
        AddLine(lines(), {vk::Variant(), QStringLiteral("I1"), c.qty, vk::Variant(), vk::Variant(), vk::Variant(),
                          vk::Variant(), vk::Variant(), vk::Variant(), QStringLiteral("77")});
        proxy.sent.clear();
        boxes.clear();
        proxy.rows = Packet({{QStringLiteral("FNumber"), FieldType::String, 20}}, {{QStringLiteral("I0009")}});
        lines().edit();
        vk::Field &custNo = lines().fieldByName(QStringLiteral("FCustNo"));
        custNo.setValue(vk::Variant(QStringLiteral("M'1")));
        // The change handler is called directly, with the line in edit and FCustNo already holding
        // the new value.
        bill.SDataChange(custNo);
        if (c.sql.isEmpty()) {
            EXPECT_TRUE(proxy.sent.empty());
            EXPECT_EQ(boxes, std::vector<QString>{c.box});
            EXPECT_EQ(lines().fieldByName(QStringLiteral("FItem")).asString(), QStringLiteral("I1"));
        } else {
            ASSERT_EQ(proxy.sent.size(), 1u);
            EXPECT_EQ(proxy.sent.front().toStdString(), c.sql.toStdString());
            EXPECT_EQ(lines().fieldByName(QStringLiteral("FItem")).asString(), QStringLiteral("I0009"));
        }
        lines().cancel();
    }
}

// FunStr entries are key:formula; separated by ;;, and CaseFormula returns the formula, keeping
// one ';', of the entry whose key matches; an unknown key such as 9 gets the first.
TEST_F(FillCommands, CaseFormulasPickTheirEntryOrTheFirst)
{
    const QString funStr = QStringLiteral("1:FAmount=:FQty *:FPrice ;;2:FAmount=:FQty *:FPrice *2 ;;");
    EXPECT_EQ(CaseFormula(funStr, QStringLiteral("2")), QStringLiteral("FAmount=:FQty *:FPrice *2 ;"));
    EXPECT_EQ(CaseFormula(funStr, QStringLiteral("1")), QStringLiteral("FAmount=:FQty *:FPrice ;"));
    EXPECT_EQ(CaseFormula(funStr, QStringLiteral("9")), QStringLiteral("FAmount=:FQty *:FPrice ;"));
}

// FKind's script runs a case formula keyed by the entered kind and then FItem's column script.
// Line I1 has qty 3 and price 4: kind 2 gives 3*4*2 = 24, and kind 9, unknown, falls to entry 1
// for 3*4 = 12. FNote is cleared each time to show the item script ran again.
TEST_F(FillCommands, ComboColumnsRunACaseFormulaAndAnotherColumnsScript)
{
    SetScript(
        grid(), QStringLiteral("FKind"),
        QStringLiteral("DoCase(CaseField:FKind,FunStr:1:FAmount=:FQty *:FPrice ;;2:FAmount=:FQty *:FPrice *2 ;;);\r\n"
                       "DoOnUpdateData(Field:FItem,);"));
    bill.BindDetailHandler(grid(), QStringLiteral("FKind"), QStringLiteral("ColumnComboBoxUpdateData"));
    AddLine(lines(), {vk::Variant(), QStringLiteral("I1"), 3.0, 4.0});
    const int kind = grid().columns().indexOfField(QStringLiteral("FKind"));
    struct Case {
        QString entered;
        double amount;
    };
    for (const Case &c : {Case{QStringLiteral("2"), 24.0}, Case{QStringLiteral("9"), 12.0}}) {
        SCOPED_TRACE(c.entered.toStdString());
        lines().edit();
        lines().fieldByName(QStringLiteral("FNote")).setValue(vk::Variant::null());
        vk::UpdateData u{c.entered, vk::Variant(c.entered)};
        grid().columns().at(kind).onUpdateData(u);
        EXPECT_DOUBLE_EQ(lines().fieldByName(QStringLiteral("FAmount")).value().toDouble(), c.amount);
        // The item column's script ran again with the line's item.
        EXPECT_EQ(lines().fieldByName(QStringLiteral("FNote")).asString(), QStringLiteral("fired"));
        EXPECT_TRUE(grid().columns().at(kind).formula.isEmpty()); // its own formula is back
        EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? std::string() : boxes.front().toStdString());
    }
}

// A result of many rows fills in one batch: the grid shows the lines once the fill ends, and every
// line ran its item's script and its quantity's formula as in a fill of a few.
TEST_F(FillCommands, AResultOfManyRowsFillsEveryLineAndTheGridShowsThemAtTheEnd)
{
    // FQty gets a formula and the FAmountChange handler, so each line's amount follows its
    // quantity.
    const int at = grid().columns().indexOfField(QStringLiteral("FQty"));
    vk::GridColumn qty = grid().columns().at(at);
    qty.formula = QStringLiteral("FAmount=:FQty *:FPrice ;");
    grid().columns().set(at, qty);
    bill.BindDetailHandler(grid(), QStringLiteral("FQty"), QStringLiteral("FAmountChange"));
    QList<vk::VariantList> rows;
    // Twenty rows past BulkFillRows, with quantities 1 + i % 7 at price 2.5: row 8 has qty 2 and
    // so amount 5.
    const int count = BulkFillRows + 20;
    for (int i = 0; i < count; ++i)
        rows.append({QStringLiteral("{N%1}").arg(i), QStringLiteral("I%1").arg(i), double(1 + i % 7), 2.5});
    for (const bool deleteOld : {false, true}) {
        SCOPED_TRACE(deleteOld);
        lines().emptyDataSet();
        AddLine(lines(), {vk::Variant(), QStringLiteral("OLD"), 1.0, 5.0});
        proxy.rows = Packet(ResultFields, rows);
        Header(combo, QStringLiteral("LookUP"),
               QStringLiteral("GetQueryToBill(QueryBill:Q1,SetFileds:FTemplate,ToBill:Cdss,SetBillKey:FItem,"
                              "SetBillFieldS:NewId/FItem/FPrice/FQty,") +
                   (deleteOld ? QStringLiteral("IsDeleteOld:True,") : QString()) + QStringLiteral(");"));
        Pick(QStringLiteral("T1"));
        // The fill may leave the last line in edit; posting it first lets the count and the walk
        // see a settled set.
        if (lines().state() != vk::DataSetState::Browse)
            lines().post();
        // Without IsDeleteOld the OLD line stays, giving count + 1 lines; the grid's model must
        // show as many.
        const int expected = count + (deleteOld ? 0 : 1);
        ASSERT_EQ(lines().recordCount(), expected);
        EXPECT_EQ(grid().model()->rowCount(), expected);
        int fired = 0;
        for (lines().first(); !lines().eof(); lines().next()) {
            // OLD came from no result row, so its note and amount are not checked.
            if (lines().fieldByName(QStringLiteral("FItem")).asString() == QLatin1String("OLD"))
                continue;
            fired += lines().fieldByName(QStringLiteral("FNote")).asString() == QLatin1String("fired");
            EXPECT_DOUBLE_EQ(lines().fieldByName(QStringLiteral("FAmount")).asFloat(),
                             lines().fieldByName(QStringLiteral("FQty")).asFloat() * 2.5);
        }
        EXPECT_EQ(fired, count);
        EXPECT_TRUE(LockFree());
        EXPECT_FALSE(bill.Panel4->isVisibleTo(&bill));
    }
}
