// The class designer on a table that holds data: definitions changed, saved,
// generated and published one after another, and two administrators saving
// one class. No stored value may change unless the administrator was told.
#include "DemoFixture.h"

#include "dataset/Packet.h"
#include "forms/ModalHook.h"
#include "shell/UFEditClass.h"

#include <QApplication>

namespace {

void EnsureDesignerApp()
{
    static int argc = 1;
    static char arg0[] = "test_designer_data";
    static char *argv[] = {arg0, nullptr};
    if (!QApplication::instance())
        new QApplication(argc, argv);
}

const QString Fields[] = {QStringLiteral("FIndex"),     QStringLiteral("FTableType"), QStringLiteral("FFiled"),
                          QStringLiteral("FFiledDesc"), QStringLiteral("FDataType"),  QStringLiteral("FLong")};

} // namespace

class DesignerOverData : public DemoFixture {
protected:
    void SetUp() override
    {
        EnsureDesignerApp();
        DemoFixture::SetUp();
    }
    // The item class's rows, by the columns the table had at the start.
    QByteArray Items(const QStringList &columns)
    {
        const vk::Variant p =
            proxy_->OpenDataDB(COMPANIES, "select [" + columns.join("],[") + "] from Item order by FNumber");
        EXPECT_TRUE(p.isBytes());
        return p.toBytes();
    }
    QStringList Columns()
    {
        QStringList out;
        const vk::Variant p = proxy_->OpenDataDB(
            COMPANIES, QStringLiteral("select name from sys.syscolumns where id = OBJECT_ID('Item') order by colid"));
        for (const vk::PacketRow &r : vk::readPacket(p.toBytes()).rows)
            out << r.values.value(0).toString();
        return out;
    }
    QString ColumnType(const QString &column)
    {
        return proxy_
            ->GetVarDB(COMPANIES,
                       "select typename + '(' + convert(varchar(10), length) + ',' + convert(varchar(1), isnullable) + "
                       "')' from sys.syscolumns where id = OBJECT_ID('Item') and name = '" +
                           column + "'")
            .toString();
    }
    vk::ScopedModalHook boxes_{[this](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            messages_ << r.box->text;
            return r.box->buttons == vk::MsgButtons::YesNo ? vk::ModalResult::Yes : vk::ModalResult::Ok;
        }
        return vk::ModalResult::Cancel;
    }};
    QStringList messages_;
};

// Each step: the change in the designer, "保存", "运转", "单一更新"; the rows of
// every column the table had stay as they were.
TEST_F(DesignerOverData, PublishingChangedFieldsKeepsEveryStoredValue)
{
    const QStringList columns = Columns();
    ASSERT_TRUE(columns.contains("FModel"));
    Exec(COMPANIES, QStringLiteral("update Item set FModel = N'型号 ' + FNumber where FModel is null"));
    const QByteArray before = Items(columns);
    const QString modelType = ColumnType("FModel");

    TFEditClass form(*proxy_);
    struct Step {
        const char *what;
        std::function<void()> change;
        QStringList added; // columns the step adds
        bool refused = false;
    };
    auto edit = [&](const QString &field, const QString &column, const vk::Variant &value) {
        ASSERT_TRUE(form.ClientDataSet2.locate(QStringLiteral("FFiled"), field));
        form.ClientDataSet2.edit();
        form.ClientDataSet2.fieldByName(column).setValue(value);
        form.ClientDataSet2.post();
    };
    int index = 900;
    auto add = [&](const QString &name) {
        form.ClientDataSet2.append();
        const vk::Variant values[] = {++index, "FTableName", name, name, "String", 20};
        for (int i = 0; i < 6; ++i)
            form.ClientDataSet2.fieldByName(Fields[i]).setValue(values[i]);
        form.ClientDataSet2.post();
    };
    const Step steps[] = {
        {"length shortened", [&] { edit("FModel", "FLong", 4); }, {}},
        {"shortened and required",
         [&] {
             edit("FModel", "FLong", 4);
             edit("FModel", "FRequired", true);
         },
         {},
         true},
        {"type to integer", [&] { edit("FModel", "FDataType", "Integer"); }, {}},
        {"removed",
         [&] {
             ASSERT_TRUE(form.ClientDataSet2.locate(QStringLiteral("FFiled"), QStringLiteral("FModel")));
             form.ClientDataSet2.deleteRecord();
         },
         {}},
        {"odd names",
         [&] {
             for (const char *name : {"Order", "My Field", "O'Neil", "a]b", "select"})
                 add(QString::fromUtf8(name));
         },
         {"Order", "My Field", "O'Neil", "a]b", "select"}},
    };
    QStringList expected = columns;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        ASSERT_TRUE(form.ClientDataSet1.locate(QStringLiteral("FID"), 102));
        s.change();
        ASSERT_TRUE(form.ActSaveExecute());
        ASSERT_TRUE(form.ClientDataSet1.locate(QStringLiteral("FID"), 102));
        form.ActCOMPExecute();
        form.ActionenewExecute();
        expected << s.added;
        // A refused alteration is shown to the administrator.
        EXPECT_EQ(messages_.join("\n").contains("Alter table [Item] alter column [FModel]"), s.refused)
            << messages_.join("\n").toStdString();
        messages_.clear();
        EXPECT_EQ(Columns(), expected);
        EXPECT_EQ(Items(columns), before) << "a stored value changed";
        EXPECT_EQ(ColumnType("FModel"), modelType) << "the column's type, length or nullability changed";
        EXPECT_TRUE(form.isEnabled());
    }
    // Publishing once more adds nothing and changes nothing.
    form.ActionenewExecute();
    EXPECT_EQ(Columns(), expected);
    EXPECT_EQ(Items(columns), before);
    EXPECT_EQ(Count(COMPANIES, "select count(*) from Item where [O'Neil] is null and [a]]b] is null"),
              Count(COMPANIES, "select count(*) from Item"));
}

// Two administrators with the designer open on one class: different rows both
// stay; a row the first deleted or added under the same key is not silently
// overwritten by the second, who is told and keeps his changes on the screen.
TEST_F(DesignerOverData, TwoAdministratorsSavingOneClass)
{
    ProxyPtr otherProxy = NewProxy();
    TFEditClass first(*proxy_);
    TFEditClass second(*otherProxy);
    for (TFEditClass *f : {&first, &second})
        ASSERT_TRUE(f->ClientDataSet1.locate(QStringLiteral("FID"), 102));
    auto set = [](TFEditClass &f, const QString &field, const QString &column, const vk::Variant &value) {
        ASSERT_TRUE(f.ClientDataSet2.locate(QStringLiteral("FFiled"), field));
        f.ClientDataSet2.edit();
        f.ClientDataSet2.fieldByName(column).setValue(value);
        f.ClientDataSet2.post();
    };
    auto desc = [&](const QString &field) {
        return proxy_
            ->GetVarDB(DBNAME, "select FFiledDesc from DTClassBillEntry where FID=102 and FFiled='" + field + "'")
            .toString();
    };
    // Different rows: both saves stay.
    set(first, "FModel", "FFiledDesc", QStringLiteral("甲型号"));
    set(second, "FName", "FFiledDesc", QStringLiteral("乙名称"));
    ASSERT_TRUE(first.ActSaveExecute());
    ASSERT_TRUE(second.ActSaveExecute());
    EXPECT_EQ(desc("FModel"), QStringLiteral("甲型号"));
    EXPECT_EQ(desc("FName"), QStringLiteral("乙名称"));
    EXPECT_TRUE(messages_.isEmpty());

    // The same cell: the later save must not pass over the earlier one unseen.
    for (TFEditClass *f : {&first, &second})
        ASSERT_TRUE(f->ClientDataSet1.locate(QStringLiteral("FID"), 102));
    set(first, "FModel", "FFiledDesc", QStringLiteral("甲二"));
    set(second, "FModel", "FFiledDesc", QStringLiteral("乙二"));
    ASSERT_TRUE(first.ActSaveExecute());
    const bool taken = second.ActSaveExecute();
    if (taken)
        ADD_FAILURE() << "the second save replaced the first one's change unseen";
    else
        EXPECT_EQ(messages_.value(0), QStringLiteral("字段定义保存失败，修改仍保留在表格中"));
    EXPECT_EQ(desc("FModel"), QStringLiteral("甲二"));
    messages_.clear();

    // A row the first deleted, edited by the second; a row both add under one key.
    ProxyPtr thirdProxy = NewProxy();
    TFEditClass third(*thirdProxy);
    ProxyPtr fourthProxy = NewProxy();
    TFEditClass fourth(*fourthProxy);
    for (TFEditClass *f : {&third, &fourth})
        ASSERT_TRUE(f->ClientDataSet1.locate(QStringLiteral("FID"), 102));
    ASSERT_TRUE(third.ClientDataSet2.locate(QStringLiteral("FFiled"), QStringLiteral("FModel")));
    third.ClientDataSet2.deleteRecord();
    for (TFEditClass *f : {&third, &fourth}) {
        f->ClientDataSet2.append();
        const vk::Variant values[] = {960, "FTableName", f == &third ? "FThird" : "FFourth", "x", "String", 20};
        for (int i = 0; i < 6; ++i)
            f->ClientDataSet2.fieldByName(Fields[i]).setValue(values[i]);
        f->ClientDataSet2.post();
    }
    ASSERT_TRUE(third.ActSaveExecute());
    set(fourth, "FModel", "FFiledDesc", QStringLiteral("丁"));
    EXPECT_FALSE(fourth.ActSaveExecute());
    EXPECT_EQ(messages_, QStringList{QStringLiteral("字段定义保存失败，修改仍保留在表格中")});
    EXPECT_EQ(Count(DBNAME, "select count(*) from DTClassBillEntry where FID=102 and FFiled='FModel'"), 0);
    EXPECT_EQ(Count(DBNAME, "select count(*) from DTClassBillEntry where FID=102 and FIndex=960"), 1);
    EXPECT_EQ(Count(DBNAME, "select count(*) from DTClassBillEntry where FID=102 and FFiled='FThird'"), 1);
    EXPECT_GT(fourth.ClientDataSet2.changeCount(), 0) << "the refused changes stay in the grid";
}

// A saved change finds its row by the values it was read with, whatever their
// type: a time, a float, a decimal, a text and a NULL are matched as they were
// read; a change someone made meanwhile to one of them refuses the save, and a
// row that already holds what the change writes takes it.
TEST_F(DesignerOverData, ChangedRowIsFoundByTheValuesItWasReadWith)
{
    Exec(COMPANIES, QStringLiteral("create table Probe (ID int primary key, FWhen datetime, FQty float, FPrice "
                                   "decimal(18,4), FName nvarchar(20), FNote nvarchar(20))\r"
                                   "insert into Probe values (1, getdate(), 0.1, 12.3456, N'甲', NULL)"));
    const vk::Variant read = proxy_->OpenDataDB(COMPANIES, QStringLiteral("select * from Probe"));
    ASSERT_TRUE(read.isBytes());
    const vk::Packet stored = vk::readPacket(read.toBytes());
    ASSERT_EQ(stored.rows.size(), 1);
    auto save = [&](const vk::VariantList &changes) {
        vk::Packet delta;
        delta.fields = stored.fields;
        delta.rows.append({vk::RowState::Original, stored.rows[0].values});
        delta.rows.append({vk::RowState::Modified, changes});
        return proxy_->UpdateDataDB(COMPANIES, QStringLiteral("select * from Probe where 1=2"),
                                    vk::Variant::fromBytes(vk::writeBinaryPacket(delta)));
    };
    const vk::VariantList changes{
        vk::Variant(),    vk::Variant::fromOleDate(46000.5), vk::Variant(0.2),
        vk::Variant(1.5), vk::Variant(QStringLiteral("乙")), vk::Variant(QStringLiteral("x"))};
    EXPECT_EQ(save(changes), 1);
    EXPECT_EQ(proxy_->GetVarDB(COMPANIES, QStringLiteral("select FName + FNote from Probe")).toString(),
              QStringLiteral("乙x"));
    // Read before that save: the same changes are already there; a different name is refused.
    EXPECT_EQ(save(changes), 1);
    vk::VariantList other = changes;
    other[4] = vk::Variant(QStringLiteral("丙"));
    EXPECT_EQ(save(other), 0);
    EXPECT_EQ(proxy_->GetVarDB(COMPANIES, QStringLiteral("select FName from Probe")).toString(), QStringLiteral("乙"));
}

// The designer's field row added as the administrator types it: index, table
// type, name, caption, type and length, then the other columns given.
static void AddField(TFEditClass &form, int index, const QString &name, const QString &type, const vk::Variant &length,
                     const QList<std::pair<QString, vk::Variant>> &more = {})
{
    form.ClientDataSet2.append();
    const vk::Variant values[] = {index, "FTableName", name, name, type, length};
    for (int i = 0; i < 6; ++i)
        form.ClientDataSet2.fieldByName(Fields[i]).setValue(values[i]);
    for (const auto &[column, value] : more)
        form.ClientDataSet2.fieldByName(column).setValue(value);
    form.ClientDataSet2.post();
}

// Publishing replaces a class's live rows; when that copy cannot be made the
// class's former live rows stay, and a column only the design-time tables
// carry is no reason to fail it.
TEST_F(DesignerOverData, LiveRowsOfAClassSurviveACopyThatFails)
{
    const QString rows = QStringLiteral("select count(*) from TClassBillEntry where FID=101");
    const int fieldRows = Count(DBNAME, rows);
    ASSERT_GT(fieldRows, 0);
    auto caption = [&] {
        return proxy_->GetVarDB(DBNAME, "select FFiledDesc from TClassBillEntry where FID=101 and FFiled='FName'")
            .toString();
    };
    const QString before = caption();
    auto publish = [&](const QString &desc) {
        TFEditClass form(*proxy_);
        EXPECT_TRUE(form.ClientDataSet1.locate(QStringLiteral("FID"), 101));
        EXPECT_TRUE(form.ClientDataSet2.locate(QStringLiteral("FFiled"), QStringLiteral("FName")));
        form.ClientDataSet2.edit();
        form.ClientDataSet2.fieldByName(QStringLiteral("FFiledDesc")).setValue(desc);
        form.ClientDataSet2.post();
        form.ActionenewExecute();
        EXPECT_TRUE(form.isEnabled());
        return form.LastRefusals().size();
    };

    // A live column the design-time table lacks: the copy is refused and said.
    Exec(DBNAME, QStringLiteral("ALTER TABLE TClassBillEntry ADD FLiveOnly int NULL"));
    EXPECT_GT(publish(QStringLiteral("名称甲")), 0);
    EXPECT_EQ(Count(DBNAME, QStringLiteral("select count(*) from TClassBill where FID=101")), 1);
    EXPECT_EQ(Count(DBNAME, rows), fieldRows);
    EXPECT_EQ(caption(), before);

    // A design-time column the live table lacks (the designer shows FCdssName when present).
    Exec(DBNAME, QStringLiteral("ALTER TABLE TClassBillEntry DROP COLUMN FLiveOnly"));
    Exec(DBNAME, QStringLiteral("ALTER TABLE DTClassBill ADD FCdssName nvarchar(50) NULL"));
    messages_.clear();
    EXPECT_EQ(publish(QStringLiteral("名称乙")), 0) << messages_.join("\n").toStdString();
    EXPECT_EQ(Count(DBNAME, QStringLiteral("select count(*) from TClassBill where FID=101")), 1);
    EXPECT_EQ(Count(DBNAME, rows), fieldRows);
    EXPECT_EQ(caption(), QStringLiteral("名称乙"));
}

// Fields added to a table of ten thousand rows: every row is kept, a required
// number starts from 0; the history table of a bill that keeps its versions
// keeps its rows and takes the new column too.
TEST_F(DesignerOverData, FieldsAddedToTablesThatHoldRows)
{
    Exec(COMPANIES, QStringLiteral("DECLARE @i int SET @i = 0 WHILE @i < 10000 BEGIN INSERT INTO ItemClass (VKI, "
                                   "FNumber, FName) VALUES (NEWID(), 'P' + CONVERT(varchar(10), @i), N'类') SET @i = "
                                   "@i + 1 END"));
    const int classes = Count(COMPANIES, QStringLiteral("select count(*) from ItemClass"));
    ASSERT_GE(classes, 10000);
    const int versions = Count(COMPANIES, QStringLiteral("select count(*) from SOOrderVersion"));
    ASSERT_GT(versions, 0);

    TFEditClass form(*proxy_);
    ASSERT_TRUE(form.ClientDataSet1.locate(QStringLiteral("FID"), 101));
    AddField(form, 901, QStringLiteral("FMinQty"), QStringLiteral("Int"), 0, {{"FRequired", true}});
    AddField(form, 902, QStringLiteral("FMemo2"), QStringLiteral("String"), 40, {{"Fdefault", "abc"}});
    ASSERT_TRUE(form.ClientDataSet1.locate(QStringLiteral("FID"), 203));
    AddField(form, 903, QStringLiteral("FRemark2"), QStringLiteral("String"), 40);
    ASSERT_TRUE(form.ActSaveExecute());
    for (int fid : {101, 203}) {
        ASSERT_TRUE(form.ClientDataSet1.locate(QStringLiteral("FID"), fid));
        form.ActCOMPExecute();
        ASSERT_TRUE(form.ActSaveExecute());
        ASSERT_TRUE(form.ClientDataSet1.locate(QStringLiteral("FID"), fid));
        form.ActionenewExecute();
        EXPECT_TRUE(form.LastRefusals().isEmpty()) << messages_.join("\n").toStdString();
    }
    EXPECT_EQ(Count(COMPANIES, QStringLiteral("select count(*) from ItemClass where FMinQty = 0 and FMemo2 is null")),
              classes);
    EXPECT_EQ(Count(COMPANIES, QStringLiteral("select count(*) from SOOrderVersion where FRemark2 is null")), versions);
    EXPECT_EQ(Count(COMPANIES, QStringLiteral("select count(*) from SOOrder where FRemark2 is null")),
              Count(COMPANIES, QStringLiteral("select count(*) from SOOrder")));

    // The number no longer required: the column takes NULL, keeps its rows, its
    // default for rows written without it, and the table its key.
    ASSERT_TRUE(form.ClientDataSet1.locate(QStringLiteral("FID"), 101));
    ASSERT_TRUE(form.ClientDataSet2.locate(QStringLiteral("FFiled"), QStringLiteral("FMinQty")));
    form.ClientDataSet2.edit();
    form.ClientDataSet2.fieldByName(QStringLiteral("FRequired")).setValue(false);
    form.ClientDataSet2.post();
    ASSERT_TRUE(form.ActSaveExecute());
    ASSERT_TRUE(form.ClientDataSet1.locate(QStringLiteral("FID"), 101));
    form.ActCOMPExecute();
    ASSERT_TRUE(form.ActSaveExecute());
    ASSERT_TRUE(form.ClientDataSet1.locate(QStringLiteral("FID"), 101));
    form.ActionenewExecute();
    EXPECT_TRUE(form.LastRefusals().isEmpty()) << messages_.join("\n").toStdString();
    EXPECT_EQ(Count(COMPANIES, QStringLiteral("select count(*) from sys.syscolumns where id = OBJECT_ID('ItemClass') "
                                              "and name = 'FMinQty' and isnullable = 1")),
              1);
    Exec(COMPANIES, QStringLiteral("INSERT INTO ItemClass (VKI, FNumber, FName) VALUES (NEWID(), 'Q1', N'类')"));
    EXPECT_EQ(Count(COMPANIES, QStringLiteral("select count(*) from ItemClass where FMinQty = 0")), classes + 1);
    const QString vki =
        proxy_->GetVarDB(COMPANIES, QStringLiteral("select VKI from ItemClass where FNumber='Q1'")).toString();
    zelvo::defs::ProxyDefinitionServer server(*proxy_);
    QString error;
    EXPECT_FALSE(server.Exec(
        COMPANIES, "INSERT INTO ItemClass (VKI, FNumber, FName) VALUES ('" + vki + "', 'Q2', N'类')", &error));
}

// Names as an administrator may type them: blanks around, Chinese, a quote,
// a semicolon, a comment mark, a reserved word, a name of 50 characters and
// one of 130, which the definition column cannot hold.
// Each gets its own column, or the refusal is said; the table keeps its rows.
TEST_F(DesignerOverData, OddFieldNamesGetTheirOwnColumns)
{
    const int items = Count(COMPANIES, QStringLiteral("select count(*) from ItemClass"));
    const QStringList names{QStringLiteral(" Lead"), QStringLiteral("数量甲"), QStringLiteral("a;b"),
                            QStringLiteral("x--y"),  QStringLiteral("Group"),  QString(50, QLatin1Char('L'))};
    TFEditClass form(*proxy_);
    ASSERT_TRUE(form.ClientDataSet1.locate(QStringLiteral("FID"), 101));
    // A name longer than the definition column is refused at saving and stays on the screen.
    AddField(form, 910, QString(130, QLatin1Char('L')), QStringLiteral("String"), 20);
    EXPECT_FALSE(form.ActSaveExecute());
    EXPECT_EQ(messages_, QStringList{QStringLiteral("字段定义保存失败，修改仍保留在表格中")});
    messages_.clear();
    ASSERT_TRUE(form.ClientDataSet2.locate(QStringLiteral("FIndex"), 910));
    form.ClientDataSet2.deleteRecord();
    int index = 910;
    for (const QString &n : names)
        AddField(form, ++index, n, QStringLiteral("String"), 20);
    ASSERT_TRUE(form.ActSaveExecute());
    ASSERT_TRUE(form.ClientDataSet1.locate(QStringLiteral("FID"), 101));
    form.ActCOMPExecute();
    ASSERT_TRUE(form.ActSaveExecute());
    ASSERT_TRUE(form.ClientDataSet1.locate(QStringLiteral("FID"), 101));
    form.ActionenewExecute();
    const QString refused = messages_.join("\n");
    for (const QString &n : names) {
        const int columns = Count(COMPANIES, "select count(*) from sys.syscolumns where id = OBJECT_ID('ItemClass') "
                                             "and name = N'" +
                                                 n + "'");
        EXPECT_EQ(columns, 1) << n.toStdString() << "\n" << refused.toStdString();
    }
    EXPECT_EQ(Count(COMPANIES, QStringLiteral("select count(*) from ItemClass")), items);
}

// New classes whose tables are named as an administrator may type them: a
// reserved word, Chinese, a quote, a semicolon with a comment mark, blanks
// around. The first publishing creates each table with its column, the next
// one finds it again and sends nothing.
TEST_F(DesignerOverData, TablesNamedOddlyArePublishedOnceAndFoundAgain)
{
    const QStringList tables{QStringLiteral("Order"), QStringLiteral("订单表"), QStringLiteral("O'Brien"),
                             QStringLiteral("a;b--c"), QStringLiteral(" Padded ")};
    TFEditClass form(*proxy_);
    int fid = 950;
    for (const QString &t : tables) {
        SCOPED_TRACE(t.toStdString());
        form.ActNewExecute();
        form.ClientDataSet1.fieldByName(QStringLiteral("FNumber")).setValue(QStringLiteral("Zelvo%1").arg(fid));
        form.ClientDataSet1.fieldByName(QStringLiteral("FName")).setValue(t);
        form.ClientDataSet1.fieldByName(QStringLiteral("FTableName")).setValue(t);
        form.ClientDataSet1.post();
        ASSERT_TRUE(form.ActSaveExecute());
        ASSERT_TRUE(form.ClientDataSet1.locate(QStringLiteral("FID"), 0));
        ASSERT_TRUE(form.RenumberClass(QString::number(fid)));
        ASSERT_TRUE(form.ClientDataSet1.locate(QStringLiteral("FID"), fid));
        AddField(form, 1, QStringLiteral("FCode"), QStringLiteral("String"), 20, {{"FIsSetFiled", true}});
        ASSERT_TRUE(form.ActSaveExecute());
        ASSERT_TRUE(form.ClientDataSet1.locate(QStringLiteral("FID"), fid));
        form.ActCOMPExecute();
        for (int round = 0; round < 2; ++round) {
            form.ActionenewExecute();
            EXPECT_TRUE(form.LastRefusals().isEmpty()) << round << "\n" << messages_.join("\n").toStdString();
            messages_.clear();
        }
        EXPECT_EQ(Count(COMPANIES, "select count(*) from sys.syscolumns where id = OBJECT_ID(N'[" +
                                       t.trimmed().replace("'", "''") + "]') and name = 'FCode'"),
                  1);
        EXPECT_EQ(Count(DBNAME, QStringLiteral("select count(*) from TClassBillEntry where FID=%1").arg(fid)), 1);
        ++fid;
    }
}
