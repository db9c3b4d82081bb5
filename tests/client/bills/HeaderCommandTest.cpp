// The header editors' commands on a hand-built window: lookups and server values
// written into header fields, refusals that keep the old value and the lock free,
// class codes, and the SQL sent with a quote in the value.
#include "bills/UBill.h"

#include "connection/UnitServer.h"
#include "dataset/Field.h"
#include "forms/ModalHook.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "grid/editors/ChoiceEditors.h"
#include "grid/editors/LookupTreeEditor.h"
#include "grid/editors/TextEditors.h"

#include <QApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <thread>

namespace {

using vk::FieldType;

// Builds a dataset from the definitions and rows and returns its packed data as a Variant, the
// form in which the proxy answers with tables.
vk::Variant HeaderPacket(const vk::FieldDefs &defs, const QList<vk::VariantList> &rows)
{
    vk::DataSet ds;
    ds.createDataSet(defs);
    for (const vk::VariantList &r : rows)
        ds.appendRecord(r);
    return vk::Variant::fromBytes(ds.data());
}

// Answers single values with what the test set, the module's tables with POOrder,
// and keeps the texts sent.
class HeaderRecordingProxy : public TKQW {
public:
    // Records the SQL and answers with the value the test set. The first argument is ignored.
    vk::Variant GetVarDB(const QString &, const QString &sql) override
    {
        sent.push_back(sql);
        return value;
    }
    vk::Variant GetVar(const QString &sql) override
    {
        sent.push_back(sql);
        return value;
    }
    // Records the SQL and answers with the rows the test set, an empty Variant until a test fills
    // them.
    vk::Variant OpenData(const QString &sql) override
    {
        sent.push_back(sql);
        return rows;
    }
    // Not recorded. It always answers with one row naming POOrder as the table of module
    // Zelvo0201, which is why the SQL the checks send selects from POOrder.
    vk::Variant OpenDataDB(const QString &, const QString &) override
    {
        return HeaderPacket(
            {{QStringLiteral("FID"), FieldType::Integer},
             {QStringLiteral("FNumber"), FieldType::String, 20},
             {QStringLiteral("FTableType"), FieldType::String, 80},
             {QStringLiteral("TabValue"), FieldType::String, 80}},
            {{201, QStringLiteral("Zelvo0201"), QStringLiteral("FTableName"), QStringLiteral("POOrder")}});
    }
    // Every SQL text passed to GetVarDB, GetVar or OpenData, in call order.
    std::vector<QString> sent;
    vk::Variant value;
    vk::Variant rows;
};

class HeaderCommands : public ::testing::Test {
protected:
    // One QApplication is made for the process if none exists yet, since the editors are widgets.
    // argc and argv are static because QApplication keeps references to them.
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char arg0[] = "test_bill_scripts";
        static char *argv[] = {arg0, nullptr};
        if (!QCoreApplication::instance())
            new QApplication(argc, argv);
    }

    // The bill gets the recording proxy and the module id before any editor is bound.
    void SetUp() override
    {
        bill.Proxy = &proxy;
        bill.ModuleIdText = QStringLiteral("Zelvo0201");
        bill.AddDataSet(QStringLiteral("CDS"));
        // Two suppliers: S001 is 正常 and auto-coded, S002 is 停用 and not. FState feeds the disabled
        // check and FAuto the auto-code command.
        suppliers = &bill.AddDataSet(QStringLiteral("TC104"));
        suppliers->createDataSet({{QStringLiteral("FNumber"), FieldType::String, 20},
                                  {QStringLiteral("FName"), FieldType::String, 40},
                                  {QStringLiteral("FAddress"), FieldType::String, 40},
                                  {QStringLiteral("FState"), FieldType::String, 10},
                                  {QStringLiteral("FAuto"), FieldType::Boolean}});
        suppliers->appendRecord(
            {QStringLiteral("S001"), QStringLiteral("one"), QStringLiteral("road 1"), QStringLiteral(u"正常"), true});
        suppliers->appendRecord(
            {QStringLiteral("S002"), QStringLiteral("two"), QStringLiteral("road 2"), QStringLiteral(u"停用"), false});
        // C1 is auto-coded with prefix "A " and 4 digits, and C2 is not. The tree test expects
        // codes such as A0010, so the prefix's trailing space never reaches the code.
        classes = &bill.AddDataSet(QStringLiteral("TC101"));
        classes->createDataSet({{QStringLiteral("FNumber"), FieldType::String, 20},
                                {QStringLiteral("FName"), FieldType::String, 40},
                                {QStringLiteral("FParent"), FieldType::String, 20},
                                {QStringLiteral("FAuto"), FieldType::Boolean},
                                {QStringLiteral("FPrefix"), FieldType::String, 10},
                                {QStringLiteral("FDigits"), FieldType::Integer}});
        classes->appendRecord(
            {QStringLiteral("C1"), QStringLiteral("class 1"), vk::Variant(), true, QStringLiteral("A "), 4});
        classes->appendRecord(
            {QStringLiteral("C2"), QStringLiteral("class 2"), vk::Variant(), false, QStringLiteral("B"), 4});
        vk::DataSet &h = bill.Cds1();
        // A header of six string fields in one record: FBillNo is "CG-1" and every other field is
        // null.
        h.createDataSet({{QStringLiteral("FBillNo"), FieldType::String, 20},
                         {QStringLiteral("FSupplier"), FieldType::String, 20},
                         {QStringLiteral("FNote"), FieldType::String, 60},
                         {QStringLiteral("FCode"), FieldType::String, 20},
                         {QStringLiteral("FClass"), FieldType::String, 20},
                         {QStringLiteral("FRate"), FieldType::String, 20}});
        h.appendRecord({QStringLiteral("CG-1")});
        h.first();

        // The combo keys on the supplier number, shows the name and stores the picked key in
        // FSupplier.
        combo = new vk::DbLookupCombo(&bill);
        vk::ColumnLookup l;
        l.list = suppliers;
        l.keyField = QStringLiteral("FNumber");
        l.resultField = QStringLiteral("FName");
        combo->setLookup(l);
        combo->setDataField(&h, QStringLiteral("FSupplier"));
        text = new vk::DbTextEdit(&bill);
        text->setDataField(&h, QStringLiteral("FBillNo"));
        // The tree keys classes by FNumber, nests them by FParent and stores the picked class in
        // FClass.
        tree = new vk::DbLookupTree(&bill);
        tree->setLookup(classes, QStringLiteral("FNumber"), QStringLiteral("FName"), QStringLiteral("FName"),
                        QStringLiteral("FParent"));
        tree->setDataField(&h, QStringLiteral("FClass"));
    }

    // The script is set before the editor is bound, since binding already reads it, as the pending
    // parameter page below shows.
    void Script(QWidget *editor, const QString &kind, const QString &script)
    {
        vk::setUpdateDataStr(editor, script);
        bill.BindHeaderEditor(editor, kind);
    }
    // Emits the pick signal directly, as a choice from the list would, without opening the list.
    void Pick(const QString &key) { emit combo->keyPicked(vk::Variant(key)); }
    // Sets the text, marks it modified and emits editingFinished, the sequence a typed edit
    // produces.
    void Type(const QString &value)
    {
        text->setText(value);
        text->setModified(true);
        emit text->editingFinished();
    }
    QString H(const char *field) { return bill.Cds1().fieldByName(QString::fromLatin1(field)).asString(); }
    // True for both null and unassigned values.
    bool Null(const char *field)
    {
        return bill.Cds1().fieldByName(QString::fromLatin1(field)).value().isNullOrUnassigned();
    }
    // The header is put into edit first when it is browsing, so setValue has a record in edit.
    void SetH(const char *field, const vk::Variant &v)
    {
        if (bill.Cds1().state() == vk::DataSetState::Browse)
            bill.Cds1().edit();
        bill.Cds1().fieldByName(QString::fromLatin1(field)).setValue(v);
    }
    // Takes the bill's data lock on a separate thread and reports whether it got it, so a lock
    // still held by the test's thread shows as not free.
    bool LockFree()
    {
        bool free = false;
        std::thread([&] {
            auto l = bill.DataLock();
            free = l.owns_lock();
        }).join();
        return free;
    }

    HeaderRecordingProxy proxy;
    TFBILL bill;
    vk::DataSet *suppliers = nullptr, *classes = nullptr;
    vk::DbLookupCombo *combo = nullptr;
    vk::DbTextEdit *text = nullptr;
    vk::DbLookupTree *tree = nullptr;
    struct Box {
        QString text, caption;
    };
    std::vector<Box> boxes;
    // Every message box is recorded with its text and caption, and every modal request is answered
    // Ok, so nothing waits for a user.
    vk::ScopedModalHook hook{[this](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box)
            boxes.push_back({r.box->text, r.box->caption});
        return vk::ModalResult::Ok;
    }};
};

} // namespace

TEST_F(HeaderCommands, LookupComboCommandsWriteTheHeader)
{
    struct Case {
        const char *what;
        QString script, key;
        vk::Variant serverValue;
        const char *field;
        QString expected; // "<null>": the field is null
        // The field's value before the pick. A null pointer leaves the field null.
        const char *before = nullptr;
    };
    const QString null = QStringLiteral("<null>");
    // GetStringtoField writes only into an empty field, while LookUptoField and GetSQLtoField
    // overwrite and give null when nothing is found. GetClasToCode writes its fixed text only when
    // the picked row's FAuto is true: S001, not S002.
    const Case cases[] = {
        {"list value of the key",
         QStringLiteral("LookUptoField(Lookup:FAddress,ToField:FNote);"),
         QStringLiteral("S002"),
         {},
         "FNote",
         QStringLiteral("road 2"),
         "old"},
        {"a key the list lacks gives null",
         QStringLiteral("LookUptoField(Lookup:FAddress,ToField:FNote);"),
         QStringLiteral("S404"),
         {},
         "FNote",
         null,
         "old"},
        {"a text into an empty field",
         QStringLiteral("GetStringtoField(GetString:by sea,ToField:FNote);"),
         QStringLiteral("S001"),
         {},
         "FNote",
         QStringLiteral("by sea")},
        {"a text leaves a filled field",
         QStringLiteral("GetStringtoField(GetString:by sea,ToField:FNote);"),
         QStringLiteral("S001"),
         {},
         "FNote",
         QStringLiteral("kept"),
         "kept"},
        {"server value of the key",
         QStringLiteral("GetSQLtoField(GetSQL:select FName/FAddress from Supplier where FNumber=,ToField:FRate);"),
         QStringLiteral("S001"), vk::Variant(QStringLiteral("grade A")), "FRate", QStringLiteral("grade A"), "old"},
        {"nothing from the server gives null",
         QStringLiteral("GetSQLtoField(GetSQL:select 1 where 1=,ToField:FRate);"),
         QStringLiteral("S001"),
         {},
         "FRate",
         null,
         "old"},
        {"fixed code for an auto-coded row",
         QStringLiteral("GetClasToCode(CodeField:FCode,IsAutoCodeField:FAuto,GetString:NEW,);"),
         QStringLiteral("S001"),
         {},
         "FCode",
         QStringLiteral("NEW")},
        {"no code for a row without auto code",
         QStringLiteral("GetClasToCode(CodeField:FCode,IsAutoCodeField:FAuto,GetString:NEW,);"),
         QStringLiteral("S002"),
         {},
         "FCode",
         null},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case sets its own target field first. The other header fields carry over from
        // earlier cases.
        SetH(c.field, c.before ? vk::Variant(QString::fromLatin1(c.before)) : vk::Variant::null());
        Script(combo, QStringLiteral("LookUP"), c.script);
        // GetVar's answer for this case. An empty Variant means nothing came from the server.
        proxy.value = c.serverValue;
        Pick(c.key);
        EXPECT_EQ(Null(c.field) ? null : H(c.field), c.expected);
        EXPECT_EQ(H("FSupplier"), c.key); // the key is stored
        // Each run of the script must leave the data lock free.
        EXPECT_TRUE(LockFree());
    }
    // No case raises a message box, not even a key the list lacks.
    EXPECT_TRUE(boxes.empty());
    // "/" of the statement is read as ","; the key ends it as a literal.
    ASSERT_FALSE(proxy.sent.empty());
    EXPECT_EQ(proxy.sent.front(), QStringLiteral("select FName,FAddress from Supplier where FNumber='S001'"));
}

TEST_F(HeaderCommands, AQuoteInTheValueStaysInsideItsLiteral)
{
    Script(combo, QStringLiteral("LookUP"),
           QStringLiteral(
               "CheckKeyField(FBillNoField:FBillNo,);\r\nGetSQLtoField(GetSQL:select 1 where a=,ToField:FRate);"));
    Pick(QStringLiteral("S'1"));
    // One SQL text per command, the duplicate check and then the server lookup, both with the
    // quote doubled.
    ASSERT_EQ(proxy.sent.size(), 2u);
    // The check leaves out the bill's own number CG-1 and compares the combo's field FSupplier
    // with the picked key.
    EXPECT_EQ(proxy.sent[0], QStringLiteral("SELECT FBillNo FROM POOrder WHERE FBillNo<>'CG-1' AND FSupplier='S''1'"));
    EXPECT_EQ(proxy.sent[1], QStringLiteral("select 1 where a='S''1'"));
}

TEST_F(HeaderCommands, ADuplicateValueIsRefusedAndTheScriptEnds)
{
    struct Case {
        const char *what;
        // textEditor picks the editor that runs the script, and kept tells whether the typed value
        // stays after the message.
        bool textEditor;
        QString onlyMessage;
        bool kept;
    };
    // An empty FOnlyMessage and "True" refuse the value. "Ture" shows the same message but keeps
    // the value.
    for (const Case &c : {Case{"lookup combo", false, QString(), false}, Case{"text editor", true, QString(), false},
                          Case{"text editor, \"True\"", true, QStringLiteral("True"), false},
                          Case{"text editor, \"Ture\" only warns", true, QStringLiteral("Ture"), true}}) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        proxy.sent.clear();
        SetH("FNote", vk::Variant::null());
        SetH("FBillNo", vk::Variant(QStringLiteral("CG-1")));
        SetH("FSupplier", vk::Variant(QStringLiteral("S001")));
        // The check comes first, then a write to FNote that shows whether the script went on.
        const QString script = QStringLiteral("CheckKeyField(FBillNoField:FBillNo,FOnlyMessage:") + c.onlyMessage +
                               QStringLiteral(",);\r\nGetStringtoField(GetString:after,ToField:FNote);");
        // Any non-empty answer means another bill holds the value.
        proxy.value = vk::Variant(QStringLiteral("CG-7")); // another bill has it
        if (c.textEditor) {
            Script(text, QStringLiteral("String"), script);
            Type(QStringLiteral("CG-7"));
            // A refused value puts back CG-1, and only "Ture" keeps CG-7.
            EXPECT_EQ(H("FBillNo"), c.kept ? QStringLiteral("CG-7") : QStringLiteral("CG-1"));
            // For the text editor, the check compares FBillNo itself with the typed value.
            EXPECT_EQ(proxy.sent.at(0),
                      QStringLiteral("SELECT FBillNo FROM POOrder WHERE FBillNo<>'CG-1' AND FBillNo='CG-7'"));
        } else {
            Script(combo, QStringLiteral("LookUP"), script);
            Pick(QStringLiteral("S002"));
            // The combo's refused pick leaves the supplier at S001.
            EXPECT_EQ(H("FSupplier"), QStringLiteral("S001"));
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, QStringLiteral(u"本参数重复不可使用！"));
        EXPECT_EQ(boxes[0].caption, QStringLiteral(u"提示"));
        EXPECT_TRUE(Null("FNote")); // no later line ran (the combo's; a text editor has only the check)
        EXPECT_TRUE(LockFree());
    }
    // No other bill has it: taken without a word (a text editor knows no other command).
    boxes.clear();
    // An empty answer means no other bill holds the value. The text editor still carries the last
    // case's script.
    proxy.value = vk::Variant();
    Type(QStringLiteral("CG-8"));
    EXPECT_EQ(H("FBillNo"), QStringLiteral("CG-8"));
    EXPECT_TRUE(boxes.empty());
    // The lookup combo's script goes on past the check.
    Script(combo, QStringLiteral("LookUP"),
           QStringLiteral("CheckKeyField(FBillNoField:FBillNo,);\r\nGetStringtoField(GetString:after,ToField:FNote);"));
    // S003 is not in the supplier list, yet the key is stored and the script runs on.
    Pick(QStringLiteral("S003"));
    EXPECT_EQ(H("FSupplier"), QStringLiteral("S003"));
    EXPECT_EQ(H("FNote"), QStringLiteral("after"));
}

TEST_F(HeaderCommands, ADisabledItemIsRefused)
{
    SetH("FSupplier", vk::Variant(QStringLiteral("S001")));
    Script(
        combo, QStringLiteral("KeyLookUp"),
        QStringLiteral("CheckItemIsDisabled(Field:FState,FieldType:String,CheckNotGo:正常,MessageName:供应商状态,);\r\n"
                       "GetStringtoField(GetString:after,ToField:FNote);"));
    suppliers->setFilter(QStringLiteral("FNumber = 'S001'"));
    suppliers->setFiltered(true); // the list's own filter does not hide the item
    // S002's FState 停用 is not the CheckNotGo value 正常, so the pick is refused. The message text is
    // the state and the caption is the MessageName.
    Pick(QStringLiteral("S002"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral(u"停用"));
    EXPECT_EQ(boxes[0].caption, QStringLiteral(u"供应商状态"));
    EXPECT_EQ(H("FSupplier"), QStringLiteral("S001"));
    EXPECT_TRUE(Null("FNote"));
    EXPECT_TRUE(LockFree());
    // S001 passes the check, so no new message appears and the next line writes FNote.
    Pick(QStringLiteral("S001"));
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(H("FNote"), QStringLiteral("after"));
}

TEST_F(HeaderCommands, ATreeProposesTheNextCodeOfItsClass)
{
    struct Case {
        const char *what;
        vk::Variant greatest;
        QString cls;
        const char *before;
        QString expected;
    };
    // The code command reads the auto flag, prefix and digit count from the class row picked into
    // FClass. The lookup line then writes the class name into FNote.
    const QString script = QStringLiteral(
        "GetClasToCode(CodeField:FCode,IsAutoCodeField:FAuto,PreCodeField:FPrefix,Num:FDigits,ClasField:FClass,);\r\n"
        "LookUptoField(Lookup:FName,ToField:FNote);");
    Script(tree, QStringLiteral("TreeLookUP"), script);
    // The greatest code's number goes up by one at the class's width: A0009 gives A0010, no code
    // gives A0001, and a greatest code without digits gives only the prefix. A class without auto
    // code gives no code, and a code already set is kept.
    for (const Case &c :
         {Case{"after A0009", vk::Variant(QStringLiteral("A0009")), QStringLiteral("C1"), nullptr,
               QStringLiteral("A0010")},
          Case{"first of its class", vk::Variant(), QStringLiteral("C1"), nullptr, QStringLiteral("A0001")},
          Case{"a greatest code without digits proposes only the prefix", vk::Variant(QStringLiteral("AX")),
               QStringLiteral("C1"), nullptr, QStringLiteral("A")},
          Case{"a class without auto code", vk::Variant(), QStringLiteral("C2"), nullptr, QString()},
          Case{"a bill with a code keeps it", vk::Variant(), QStringLiteral("C1"), "Z9", QStringLiteral("Z9")}}) {
        SCOPED_TRACE(c.what);
        SetH("FClass", vk::Variant::null());
        SetH("FNote", vk::Variant::null());
        SetH("FCode", c.before ? vk::Variant(QString::fromLatin1(c.before)) : vk::Variant::null());
        bill.Cds1().post(); // not inserting: a code set is kept
        proxy.sent.clear();
        // The greatest existing code the query answers for this case.
        proxy.value = c.greatest;
        emit tree->keyPicked(vk::Variant(c.cls));
        EXPECT_EQ(H("FClass"), c.cls);
        EXPECT_EQ(H("FCode"), c.expected);
        // The class name is written whether or not a code was proposed.
        EXPECT_EQ(H("FNote"), c.cls == QLatin1String("C1") ? QStringLiteral("class 1") : QStringLiteral("class 2"));
        // With no code set and an auto-coded class, exactly one query is sent.
        if (!c.before && c.cls == QLatin1String("C1")) {
            ASSERT_EQ(proxy.sent.size(), 1u);
        }
        if (!proxy.sent.empty()) {
            // The query takes MAX(FCode) from the module's table, POOrder from OpenDataDB, named
            // with a bracketed database and dbo, and filters on class C1.
            EXPECT_TRUE(proxy.sent[0].startsWith(QStringLiteral("Select MAX(FCode) from [")));
        }
        if (!proxy.sent.empty()) {
            EXPECT_TRUE(proxy.sent[0].endsWith(QStringLiteral(".dbo.POOrder where FClass = 'C1'")));
        }
        EXPECT_TRUE(LockFree());
    }
}

TEST_F(HeaderCommands, SwitchesReloadsAndAMissingField)
{
    // The post-edit refresh switch, the lookup columns of a grid read again.
    vk::DataSet &lines = *bill.DetailDataSet(QStringLiteral("Cdss"));
    lines.createDataSet({{QStringLiteral("FSupplier"), FieldType::String, 20}});
    // A grid column showing supplier names through the supplier list. Re-reading it through
    // RefreshLookupListCache on this grid shows up as columnChanged.
    vk::GridColumn c(QStringLiteral("FSupplier"));
    c.lookup.list = suppliers;
    c.lookup.keyField = QStringLiteral("FNumber");
    c.lookup.resultField = QStringLiteral("FName");
    bill.FCdss->columns().add(c);
    bill.FCdss->setDataSet(&lines);
    QSignalSpy refreshed(&bill.FCdss->columns(), &vk::GridColumns::columnChanged);
    // Three commands: refresh the grid's lookups, set the post-edit switch, and fill CdssQ from a
    // stored query. The last does nothing while no CdssQ dataset exists.
    Script(combo, QStringLiteral("LookUP"),
           QStringLiteral("RefreshLookupListCache(GridName:") + bill.FCdss->objectName() +
               QStringLiteral(
                   ",);\r\nSetDsPostEdit();\r\nGetQueryFrom(DataSetName:CdssQ,QueryBill:Q1,SetFileds:FSupplier,);"));
    Pick(QStringLiteral("S001"));
    // SetDsPostEdit turns on the bill's post-edit refresh switch.
    EXPECT_TRUE(bill.FPostEditRefresh);
    EXPECT_GE(refreshed.count(), 1);
    EXPECT_TRUE(proxy.sent.empty()); // no "CdssQ": no query
    // With the dataset the stored query fills it.
    vk::DataSet &q = bill.AddDataSet(QStringLiteral("CdssQ"));
    // GetVar answers with the query text, and OpenData with two stock rows, which become CdssQ's
    // records.
    proxy.value = vk::Variant(QStringLiteral("select * from Stock where FSupplier=:FSupplier"));
    proxy.rows = HeaderPacket({{QStringLiteral("FStock"), FieldType::String, 10}},
                              {{QStringLiteral("W01")}, {QStringLiteral("W02")}});
    Pick(QStringLiteral("S002"));
    EXPECT_EQ(q.recordCount(), 2);
    EXPECT_TRUE(boxes.empty());
    // A field the script names that the header lacks: the platform's message, the lock free.
    Script(combo, QStringLiteral("LookUP"),
           QStringLiteral("GetStringtoField(GetString:x,ToField:FNoSuch);\r\nSetDsPostEdit();"));
    // Cleared so that its staying false shows that SetDsPostEdit, the line after the missing
    // field, did not run.
    bill.FPostEditRefresh = false;
    Pick(QStringLiteral("S001"));
    ASSERT_EQ(boxes.size(), 1u);
    // The message names the missing field.
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("FNoSuch")));
    EXPECT_FALSE(bill.FPostEditRefresh);
    EXPECT_TRUE(LockFree());
}

TEST_F(HeaderCommands, ParameterCommandsShowTheParameterPageFirst)
{
    // CdssP holds one record, whose FAddr the command overwrites.
    vk::DataSet &params = bill.AddDataSet(QStringLiteral("CdssP"));
    params.createDataSet({{QStringLiteral("FAddr"), FieldType::String, 40}});
    params.appendRecord({QStringLiteral("before")});
    Script(combo, QStringLiteral("LookUP"),
           QStringLiteral("LookUptoNDField(ToND:CdssP,Lookup:FAddress,ToField:FAddr);"));
    // Binding a script with a parameter command already marks the parameter page as pending,
    // before any pick.
    ASSERT_TRUE(bill.FParamsPending);
    Pick(QStringLiteral("S001"));
    EXPECT_FALSE(bill.FParamsPending);
    // S001's address, road 1, goes into CdssP's FAddr in place of "before".
    EXPECT_EQ(params.fieldByName(QStringLiteral("FAddr")).asString(), QStringLiteral("road 1"));
    bill.FParamsPending = true;
    // ReParamVisible alone also clears the pending mark when its script runs.
    Script(combo, QStringLiteral("LookUP"), QStringLiteral("ReParamVisible();"));
    Pick(QStringLiteral("S002"));
    EXPECT_FALSE(bill.FParamsPending);
    EXPECT_TRUE(LockFree());
}
