// The class designer on a table that holds data: definitions changed, saved,
// generated and published one after another, and two administrators saving
// one class. No stored value may change unless the administrator was told.
#include "DesignerOverData.h"

#include "dataset/Packet.h"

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
            form.ClientDataSet2.fieldByName(FieldRowColumns[i]).setValue(values[i]);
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
            f->ClientDataSet2.fieldByName(FieldRowColumns[i]).setValue(values[i]);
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
