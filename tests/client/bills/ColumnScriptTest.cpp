// The key-lookup column handler of the bill window on a hand-built window: the key
// list, the lookup lists, the column commands, cascades, refusals and the SQL sent.
#include "bills/UBill.h"

#include "connection/UnitServer.h"
#include "dataset/Field.h"
#include "forms/ModalHook.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"

#include <QApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <thread>

namespace {

using vk::FieldType;

// Answers every OpenData with the packet the test set, and keeps the texts.
class RecordingProxy : public TKQW {
public:
    // Each query text is appended to sent before the answer goes back, so a test can check how
    // many queries were sent and their exact text. Until a test assigns reply, the answer is the
    // default-constructed Variant.
    vk::Variant OpenData(const QString &sql) override
    {
        sent.push_back(sql);
        return reply;
    }
    std::vector<QString> sent;
    vk::Variant reply;
};

// Builds a data set from defs and appends the rows in the given order. It then returns the set's
// bytes wrapped in a Variant, which is the form OpenData answers with. An empty row list still
// gives a packet that carries the fields but no records, as the SQL test uses.
vk::Variant Packet(const vk::FieldDefs &defs, const QList<vk::VariantList> &rows)
{
    vk::DataSet ds;
    ds.createDataSet(defs);
    for (const vk::VariantList &r : rows)
        ds.appendRecord(r);
    return vk::Variant::fromBytes(ds.data());
}

// The key list and the lookup list share these fields, so a row copied from one into the other
// fits without mapping. FNumber is the key, FName is the shown text, and FState is what the
// disabled-item check reads.
const vk::FieldDefs ItemFields = {{QStringLiteral("FNumber"), FieldType::String, 20},
                                  {QStringLiteral("FName"), FieldType::String, 40},
                                  {QStringLiteral("FPrice"), FieldType::Float},
                                  {QStringLiteral("FState"), FieldType::String, 10}};

class ColumnScripts : public ::testing::Test {
protected:
    // The process gets only one application object: a suite that runs after another one already
    // created it reuses that instance. argc and argv are static because QApplication keeps
    // references to them for its whole lifetime.
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char arg0[] = "test_bill_scripts";
        static char *argv[] = {arg0, nullptr};
        if (!QCoreApplication::instance())
            new QApplication(argc, argv);
    }

    // The proxy is set first so any query made while the window is built is recorded. The key list
    // gets 1200 rows, with I0040 marked 停用 and every price equal to i times 1.5. The lookup list
    // starts with only I0001, and its change log is merged. The one detail row is posted before
    // the columns and the handler are bound.
    void SetUp() override
    {
        bill.Proxy = &proxy;
        keys = &bill.AddDataSet(QStringLiteral("KeyTCFItem102"));
        keys->createDataSet(ItemFields);
        // More rows than a bill keeps whole: the lookup list holds only the bill's.
        for (int i = 1; i <= 1200; ++i)
            keys->appendRecord({QStringLiteral("I%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("item %1").arg(i),
                                i * 1.5, i == 40 ? QStringLiteral(u"停用") : QStringLiteral(u"正常")});
        list = &bill.AddDataSet(QStringLiteral("TCFItem102"));
        list->createDataSet(ItemFields);
        list->appendRecord({QStringLiteral("I0001"), QStringLiteral("item 1"), 1.5, QStringLiteral(u"正常")});
        list->field(0).setRequired(true);
        list->mergeChangeLog();

        vk::DataSet &lines = *bill.DetailDataSet(QStringLiteral("Cdss"));
        lines.createDataSet({{QStringLiteral("FItem"), FieldType::String, 20},
                             {QStringLiteral("FPrice"), FieldType::Float},
                             {QStringLiteral("FNote"), FieldType::String, 40},
                             {QStringLiteral("FUnit"), FieldType::String, 10},
                             {QStringLiteral("FItemID"), FieldType::Integer}});
        lines.append();
        lines.post();
        // Added first, so this is column 0, the one Enter drives. FPrice, FNote and FUnit follow,
        // which puts FUnit at index 3; that is the index the first test's columnChanged spy looks
        // for.
        vk::GridColumn item(QStringLiteral("FItem"));
        item.lookup.list = keys;
        item.lookup.keyField = QStringLiteral("FNumber");
        item.lookup.resultField = QStringLiteral("FName");
        grid().columns().add(item);
        grid().columns().add(vk::GridColumn(QStringLiteral("FPrice")));
        grid().columns().add(vk::GridColumn(QStringLiteral("FNote")));
        // A second column shown through the lookup list.
        vk::GridColumn unit(QStringLiteral("FUnit"));
        unit.lookup.list = list;
        unit.lookup.keyField = QStringLiteral("FNumber");
        unit.lookup.resultField = QStringLiteral("FName");
        grid().columns().add(unit);
        grid().setDataSet(&lines);
        // Bound only after the columns and the data set are in place, so the handler finds the
        // item column it is attached to.
        bill.BindDetailHandler(grid(), QStringLiteral("FItem"), QStringLiteral("ColumnUpdateData"));
    }

    vk::DataGrid &grid() { return *bill.FCdss; }
    vk::DataSet &lines() { return *grid().dataSet(); }

    // The column is copied out, its script changed, and the copy written back through set.
    // Changing the copy alone would leave the grid's column untouched.
    void SetScript(const QString &field, const QString &script)
    {
        const int at = grid().columns().indexOfField(field);
        vk::GridColumn c = grid().columns().at(at);
        c.script = script;
        grid().columns().set(at, c);
    }

    // The user's entry into the item column, through the column's hook.
    vk::UpdateData Enter(const QString &key)
    {
        // Both the text and the value start as the typed key. The hook is called directly, with no
        // editor involved. The returned record shows what the handler rewrote, such as the value
        // for a shown text or the handled flag.
        vk::UpdateData u{key, vk::Variant(key)};
        grid().columns().at(0).onUpdateData(u);
        return u;
    }

    // The data lock is free for another thread: nothing was left taken.
    bool LockFree()
    {
        // A fresh thread asks for DataLock and reports whether it came back owning the lock. A
        // lock still held by the test's own thread therefore shows as not free. The flag is read
        // only after join, so there is no race on it.
        bool free = false;
        std::thread([&] {
            auto l = bill.DataLock();
            free = l.owns_lock();
        }).join();
        return free;
    }

    void Set(const char *field, const vk::Variant &v)
    {
        // Edit is entered only from Browse, so several Sets in a row land in one edit of the same
        // record. The row is not posted here.
        if (lines().state() == vk::DataSetState::Browse)
            lines().edit();
        lines().fieldByName(QString::fromLatin1(field)).setValue(v);
    }
    void SetHeader(const char *field, const vk::Variant &v)
    {
        bill.Cds1().fieldByName(QString::fromLatin1(field)).setValue(v);
    }
    // A number of the row; -1 for Null.
    double Number(const char *field)
    {
        const vk::Variant v = lines().fieldByName(QString::fromLatin1(field)).value();
        // Null maps to -1, which is below any price the tests expect. This keeps an emptied field
        // apart from a real 0, as in the zero-quantity cost case.
        return v.isNullOrUnassigned() ? -1 : v.toDouble();
    }

    QString Text(const char *field) { return lines().fieldByName(QString::fromLatin1(field)).asString(); }

    RecordingProxy proxy;
    TFBILL bill;
    vk::DataSet *keys = nullptr;
    vk::DataSet *list = nullptr;
    struct Box {
        QString text, caption;
    };
    std::vector<Box> boxes;
    // Every modal request is answered Ok, so no dialog ever waits for a user. Only message boxes
    // are recorded, each with its text and caption, for tests to count and read.
    vk::ScopedModalHook hook{[this](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box)
            boxes.push_back({r.box->text, r.box->caption});
        return vk::ModalResult::Ok;
    }};
};

} // namespace

TEST_F(ColumnScripts, AKeyOnlyTheKeyListHoldsIsCopiedIntoTheLookupListOnce)
{
    ASSERT_TRUE(grid().columns().at(0).onUpdateData);
    QSignalSpy refreshed(&grid().columns(), &vk::GridColumns::columnChanged);
    // I1100 is only in the key list. Its row is copied into the lookup list, which makes two rows,
    // with price 1100 times 1.5, which is 1650.
    Enter(QStringLiteral("I1100"));
    ASSERT_EQ(list->recordCount(), 2);
    EXPECT_TRUE(list->locate(QStringLiteral("FNumber"), vk::Variant(QStringLiteral("I1100"))));
    EXPECT_EQ(list->fieldByName(QStringLiteral("FName")).asString(), QStringLiteral("item 1100"));
    EXPECT_DOUBLE_EQ(list->fieldByName(QStringLiteral("FPrice")).value().toDouble(), 1650);
    // The column shown through the lookup list reads its texts again.
    EXPECT_TRUE(
        std::any_of(refreshed.begin(), refreshed.end(), [](const QList<QVariant> &a) { return a[0].toInt() == 3; }));
    // Entering the same key again adds no second copy.
    Enter(QStringLiteral("I1100"));
    EXPECT_EQ(list->recordCount(), 2);
    // A shown text entered in place of the key stands for its row's key.
    vk::UpdateData u = Enter(QStringLiteral("item 1101"));
    EXPECT_EQ(u.value.toString(), QStringLiteral("I1101"));
    EXPECT_EQ(list->recordCount(), 3);
    // A key no list holds copies nothing.
    Enter(QStringLiteral("nothing"));
    EXPECT_EQ(list->recordCount(), 3);
    EXPECT_TRUE(LockFree());
    EXPECT_TRUE(proxy.sent.empty());
}

TEST_F(ColumnScripts, WhileRowsAreFilledInBulkTheKeyListIsLeftToTheFill)
{
    // With bulk fill on, the handler copies nothing, and the lookup list keeps its single starting
    // row.
    bill.FBulkFill = true;
    Enter(QStringLiteral("I1100"));
    EXPECT_EQ(list->recordCount(), 1);
}

TEST_F(ColumnScripts, LookupsWriteTheEnteredKeysValuesIntoTheRow)
{
    // Script lines are separated by CRLF and run in order. I0002 gives price 2 times 1.5, which is
    // 3.
    SetScript(QStringLiteral("FItem"), QStringLiteral("LookUptoField(Lookup:FPrice,ToField:FPrice);\r\n"
                                                      "GetStringtoField(GetString:by contract,ToField:FNote);"));
    Enter(QStringLiteral("I0002"));
    EXPECT_DOUBLE_EQ(Number("FPrice"), 3);
    EXPECT_EQ(Text("FNote"), QStringLiteral("by contract"));
    Set("FNote", vk::Variant(QStringLiteral("mine")));
    // A key the list does not hold empties the target; a text already there stays.
    Enter(QStringLiteral("none"));
    EXPECT_TRUE(lines().fieldByName(QStringLiteral("FPrice")).value().isNullOrUnassigned());
    EXPECT_EQ(Text("FNote"), QStringLiteral("mine"));
    // Looked up by the shown text: a text the list does not hold leaves the target.
    Set("FPrice", vk::Variant(9.0));
    SetScript(QStringLiteral("FItem"),
              QStringLiteral("LookUptoField(Lookup:FPrice,ToField:FPrice,CheckLookUpISNull:True);"));
    Enter(QStringLiteral("none"));
    EXPECT_DOUBLE_EQ(Number("FPrice"), 9);
    EXPECT_EQ(grid().columns().at(0).lastText, QStringLiteral("none"));
}

TEST_F(ColumnScripts, ADisabledItemIsToldButKept)
{
    // The check compares FState with CheckNotGo. I0002 is 正常, so no box appears. I0040 is 停用, so
    // the box shows the state as its text and MessageName as its caption.
    SetScript(
        QStringLiteral("FItem"),
        QStringLiteral(u"CheckItemIsDisabled(Field:FState,FieldType:String,CheckNotGo:正常,MessageName:物料已停用);\r\n"
                       "LookUptoField(Lookup:FPrice,ToField:FPrice);"));
    Enter(QStringLiteral("I0002"));
    EXPECT_TRUE(boxes.empty());
    vk::UpdateData u = Enter(QStringLiteral("I0040"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral(u"停用"));
    EXPECT_EQ(boxes[0].caption, QStringLiteral(u"物料已停用"));
    // The entry is not marked handled, and the next line still runs: I0040 gets a price of 40
    // times 1.5, which is 60.
    EXPECT_FALSE(u.handled);
    EXPECT_DOUBLE_EQ(Number("FPrice"), 60);
}

TEST_F(ColumnScripts, ACascadeRunsTheTargetColumnsScriptWithTheLockReleased)
{
    // The FNote column gets a handler of its own, so GoColumnUpdateData has a script to fire after
    // FName is written into FNote.
    bill.BindDetailHandler(grid(), QStringLiteral("FNote"), QStringLiteral("ColumnUpdateData"));
    SetScript(QStringLiteral("FNote"), QStringLiteral("GetStringtoField(GetString:kg,ToField:FUnit);"));
    SetScript(QStringLiteral("FItem"),
              QStringLiteral("LookUptoField(Lookup:FName,ToField:FNote,GoColumnUpdateData:True);"));
    // The fired column sees the lock free to other threads: it was released around it.
    bool freeInside = false;
    const int note = grid().columns().indexOfField(QStringLiteral("FNote"));
    vk::GridColumn c = grid().columns().at(note);
    const vk::UpdateDataHook inner = c.onUpdateData;
    // The wrapper captures inner by value, so it still calls the original hook after set replaces
    // the column. It records whether the lock was free at the moment the fired column starts.
    c.onUpdateData = [&, inner](vk::UpdateData &u) {
        freeInside = LockFree();
        inner(u);
    };
    grid().columns().set(note, c);
    Enter(QStringLiteral("I0003"));
    EXPECT_EQ(Text("FNote"), QStringLiteral("item 3"));
    EXPECT_EQ(Text("FUnit"), QStringLiteral("kg"));
    EXPECT_TRUE(freeInside);
    EXPECT_TRUE(LockFree());
}

TEST_F(ColumnScripts, ANameThatFindsNothingEndsTheScriptWithAMessageNamingIt)
{
    struct Case {
        const char *line;
        const char *named;
    };
    // There are two failures: a data set name that matches nothing, and a target field the row
    // lacks. In each case one box must name the missing item.
    for (const Case c :
         {Case{"LookUpCasetoField(CaseField:Cdss9.FFlag,FalseValue:x,Lookup:FName,ToField:FNote);", "Cdss9"},
          Case{"LookUptoField(Lookup:FPrice,ToField:FMissing);", "FMissing"}}) {
        SCOPED_TRACE(c.line);
        boxes.clear();
        // FNote is cleared first, so any text found there afterwards could only come from the
        // later line, which must not run.
        Set("FNote", vk::Variant());
        SetScript(QStringLiteral("FItem"),
                  QString::fromLatin1(c.line) + QStringLiteral("\r\nGetStringtoField(GetString:after,ToField:FNote);"));
        Enter(QStringLiteral("I0002"));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].text.contains(QString::fromLatin1(c.named))) << boxes[0].text.toStdString();
        EXPECT_EQ(Text("FNote"), QString()); // the later line did not run
        EXPECT_TRUE(LockFree());
    }
}

TEST_F(ColumnScripts, TheSqlLookupSendsValuesAsDataAndCopiesTheFirstRow)
{
    bill.Cds1().createDataSet({{QStringLiteral("FSupplier"), FieldType::String, 20}});
    bill.Cds1().append();
    SetHeader("FSupplier", vk::Variant(QStringLiteral("S'01")));
    Set("FItemID", vk::Variant(7));
    // The slashes in the select list and in the field lists become separators, while '//' inside
    // the SQL stays as a single slash. Each :name is replaced from the row or the header: text
    // values are quoted with their quotes doubled, as in S''01, and the integer is left bare.
    SetScript(QStringLiteral("FItem"),
              QStringLiteral("LookUpFromSQLtoFieldS(LookupSQL:select FPrice/FNote from T where s=':FSupplier' and "
                             "i=':FItem' and d=:FItemID and p='a//b',GetWhereFileds:FItem/FItemID/FSupplier,"
                             "SetWhereFileds:FItem/FItemID/Cds1.FSupplier,ToField:FPrice/FNote);"));
    // Only the first of the two reply rows is copied.
    proxy.reply =
        Packet({{QStringLiteral("FPrice"), FieldType::Float}, {QStringLiteral("FNote"), FieldType::String, 20}},
               {{4.25, QStringLiteral("last")}, {1.0, QStringLiteral("older")}});
    // The shown text entered stands for its row's key in the SQL.
    Enter(QStringLiteral("item 5"));
    ASSERT_EQ(proxy.sent.size(), 1u);
    EXPECT_EQ(proxy.sent[0],
              QStringLiteral("select FPrice,FNote from T where s='S''01' and i='I0005' and d=7 and p='a/b'"));
    EXPECT_DOUBLE_EQ(Number("FPrice"), 4.25);
    EXPECT_EQ(Text("FNote"), QStringLiteral("last"));
    // No rows: nothing written.
    proxy.reply = Packet({{QStringLiteral("FPrice"), FieldType::Float}}, {});
    Enter(QStringLiteral("I0006"));
    EXPECT_DOUBLE_EQ(Number("FPrice"), 4.25);
    EXPECT_TRUE(LockFree());
}

TEST_F(ColumnScripts, AViewIsAskedOncePerWhereValueAndAPositionOutOfRangeTakesTheFirstItem)
{
    bill.Cds1().createDataSet({{QStringLiteral("FSupplier"), FieldType::String, 20}});
    bill.Cds1().append();
    SetHeader("FSupplier", vk::Variant(QStringLiteral("S'01")));
    proxy.reply = Packet({{QStringLiteral("FSupplier"), FieldType::String, 20},
                          {QStringLiteral("FNumber"), FieldType::String, 20},
                          {QStringLiteral("P0"), FieldType::Float},
                          {QStringLiteral("P1"), FieldType::Float}},
                         {{QStringLiteral("S'01"), QStringLiteral("I0002"), 10.0, 11.0}});
    // Lookup lists P0/P1, and FItemID chooses between them. The single query is filtered by the
    // header's supplier.
    SetScript(QStringLiteral("FItem"),
              QStringLiteral("LookUpViewtoField(ViewName:VPrice,WhereDataField:Cds1.FSupplier,WhereField:FSupplier,"
                             "Lookup:P0/P1,LookIDup:FItemID,KLookupField:FNumber,ToField:FPrice);"));
    struct Case {
        int position;
        double price;
    };
    // Position 1 takes P1, which is 11. Positions 5 and -1 are out of range and 0 is the first, so
    // all three take P0, which is 10.
    for (const Case c : {Case{1, 11}, Case{5, 10}, Case{-1, 10}, Case{0, 10}}) {
        SCOPED_TRACE(c.position);
        Set("FItemID", vk::Variant(c.position));
        Enter(QStringLiteral("I0002"));
        EXPECT_DOUBLE_EQ(Number("FPrice"), c.price);
    }
    // Four entries with the same where value send only one query.
    ASSERT_EQ(proxy.sent.size(), 1u);
    EXPECT_EQ(proxy.sent[0], QStringLiteral("Select * from VPrice where FSupplier='S''01'"));
}

TEST_F(ColumnScripts, TypeCostAndCaseLookups)
{
    // Registers the key list under the name that DataSource refers to.
    bill.Built().DataSources[QStringLiteral("TDFItem102")] = keys;
    vk::DataSet &balance = bill.AddDataSet(QStringLiteral("Balance"));
    balance.createDataSet({{QStringLiteral("FItem"), FieldType::String, 20},
                           {QStringLiteral("FCost"), FieldType::Float},
                           {QStringLiteral("FQty"), FieldType::Float}});
    balance.appendRecord({QStringLiteral("I0002"), 30.0, 4.0});
    balance.appendRecord({QStringLiteral("I0003"), 30.0, 0.0});
    Set("FUnit", vk::Variant(QStringLiteral("rice")));
    // The type lookup appends the row's FUnit value to each LookupS prefix to form a field name.
    // The cost line divides FCost by FQty for the matching Balance row: for I0002, 30 divided by 4
    // is 7.5.
    SetScript(QStringLiteral("FItem"),
              QStringLiteral("LookUpTypetoField(DataSource:TDFItem102,LookupS:FP/FNa,ToFieldS:FNote/FUnit,"
                             "LookUpTypeField:FUnit,LookUpKeyField:FNumber,IsNotLookupAs:none);\r\n"
                             "LookUpCostToXField(TableName:Balance,KeyVeFieldS:FItem,KeyFieldS:FItem,LookupCost:FCost,"
                             "LookupQty:FQty,ToField:FPrice);"));
    Enter(QStringLiteral("I0002"));
    EXPECT_EQ(Text("FNote"), QStringLiteral("3"));    // FP + "rice": the list's FPrice
    EXPECT_EQ(Text("FUnit"), QStringLiteral("none")); // FNa + "rice": no such field
    EXPECT_DOUBLE_EQ(Number("FPrice"), 7.5);
    Enter(QStringLiteral("I0003")); // a zero quantity gives 0
    EXPECT_DOUBLE_EQ(Number("FPrice"), 0);

    // The header flag is never set after append, so the first entry takes FalseValue. Once the
    // flag is true, the entry takes the list's FName.
    bill.Cds1().createDataSet({{QStringLiteral("FFlag"), FieldType::Boolean}});
    bill.Cds1().append();
    SetScript(QStringLiteral("FItem"),
              QStringLiteral("LookUpCasetoField(CaseField:Cds1.FFlag,FalseValue:free,Lookup:FName,ToField:FNote);"));
    Enter(QStringLiteral("I0004"));
    EXPECT_EQ(Text("FNote"), QStringLiteral("free"));
    SetHeader("FFlag", vk::Variant(true));
    Enter(QStringLiteral("I0004"));
    EXPECT_EQ(Text("FNote"), QStringLiteral("item 4"));
}
