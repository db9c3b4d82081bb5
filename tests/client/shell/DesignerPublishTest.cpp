// Publishing as a company does it: fields added to tables that hold rows and
// to the history table of a bill that keeps its versions, oddly named fields
// and tables, a copy of the live rows that fails, a new class's module row
// and rights. What the database holds afterwards is the check.
#include "DesignerOverData.h"

#include "dataset/Packet.h"
#include "engine/ProxyDefinitionServer.h"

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

    Exec(DBNAME, QStringLiteral("ALTER TABLE TClassBillEntry DROP COLUMN FLiveOnly"));

    // A design-time caption wider than the live column holds: refused, the live rows stay.
    Exec(DBNAME, QStringLiteral("ALTER TABLE DTClassBillEntry ALTER COLUMN FFiledDesc nvarchar(200) NULL"));
    EXPECT_GT(publish(QString(150, QChar(0x540D))), 0);
    EXPECT_EQ(Count(DBNAME, QStringLiteral("select count(*) from TClassBill where FID=101")), 1);
    EXPECT_EQ(Count(DBNAME, rows), fieldRows);
    EXPECT_EQ(caption(), before);
    Exec(DBNAME, QStringLiteral("UPDATE DTClassBillEntry SET FFiledDesc = N'名称' WHERE FID=101 AND FFiled='FName'"));

    // A design-time column the live table lacks (the designer shows FCdssName when present).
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
    for (int fid : {101, 203}) {
        ASSERT_TRUE(SaveGenerateAndPublish(form, fid));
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
    ASSERT_TRUE(SaveGenerateAndPublish(form, 101));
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
    ASSERT_TRUE(SaveGenerateAndPublish(form, 101));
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

// "生成模块" gives a new class its module row (and leaves an existing one as
// it is); publishing ties to the module the rights its fields call for, once
// each, however often it runs.
TEST_F(DesignerOverData, NewClassGetsItsModuleRowAndTheRightsItsFieldsCallFor)
{
    Exec(DBNAME, QStringLiteral("UPDATE DTClassBill SET FName = N'改名' WHERE FID = 102"));
    const QString oldItems =
        proxy_->GetVarDB(DBNAME, QStringLiteral("select module_name_s from module where module_id_s='Zelvo0102'"))
            .toString();
    TFEditClass form(*proxy_);
    form.ActNewExecute();
    for (const auto &[column, value] : {std::pair<const char *, vk::Variant>{"FNumber", "Zelvo0905"},
                                        {"FName", "O'Neil 单"},
                                        {"FTableName", "ONeil"},
                                        {"FBillType", "标准单据"}})
        form.ClientDataSet1.fieldByName(QString::fromLatin1(column)).setValue(value);
    form.ClientDataSet1.post();
    ASSERT_TRUE(form.ActSaveExecute());
    ASSERT_TRUE(form.ClientDataSet1.locate(QStringLiteral("FID"), 0));
    ASSERT_TRUE(form.RenumberClass(QStringLiteral("960")));
    ASSERT_TRUE(form.ClientDataSet1.locate(QStringLiteral("FID"), 960));
    AddField(form, 1, QStringLiteral("VKI"), QStringLiteral("uniqueidentifier"), vk::Variant(),
             {{"FIsSetFiled", true}});
    AddField(form, 2, QStringLiteral("FPicture"), QStringLiteral("Image"), vk::Variant());
    AddField(form, 3, QStringLiteral("FPrice"), QStringLiteral("Price"), vk::Variant(), {{"FFormatStr", "0.00"}});
    AddField(form, 4, QStringLiteral("FStatus"), QStringLiteral("ComboBox"), 10,
             {{"FComboBoxKey", "0\r\n1\r\n2"}, {"FComboBoxStr", "新建\r\n审核\r\n关闭"}});
    ASSERT_TRUE(form.ActSaveExecute());

    form.ActMODExecute();
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join("\n").toStdString();
    const vk::Variant module = proxy_->OpenDataDB(
        DBNAME, QStringLiteral("select module_projectid_s, module_name_s, module_upid_s, module_Detail, module_Level, "
                               "module_Display, module_Class from module where module_id_s = 'Zelvo0905'"));
    ASSERT_TRUE(module.isBytes());
    const vk::Packet rows = vk::readPacket(module.toBytes());
    ASSERT_EQ(rows.rows.size(), 1);
    const vk::VariantList expected{"Zelvo", "O'Neil 单", "Zelvo09", true, 1, false, "标准单据"};
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(rows.rows[0].values.value(i).toString(), expected[i].toString()) << i;
    EXPECT_EQ(proxy_->GetVarDB(DBNAME, QStringLiteral("select module_name_s from module where module_id_s='Zelvo0102'"))
                  .toString(),
              oldItems);

    ASSERT_TRUE(form.ClientDataSet1.locate(QStringLiteral("FID"), 960));
    form.ActCOMPExecute();
    ASSERT_TRUE(form.ActSaveExecute());
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(form.ClientDataSet1.locate(QStringLiteral("FID"), 960));
        form.ActionenewExecute();
        EXPECT_TRUE(form.LastRefusals().isEmpty()) << messages_.join("\n").toStdString();
        const vk::Variant rights = proxy_->OpenDataDB(
            DBNAME, QStringLiteral("select r.modright_rightid_n from modright r inner join module m on "
                                   "m.module_Newid = r.module_Newid where m.module_id_s = 'Zelvo0905' order by 1"));
        ASSERT_TRUE(rights.isBytes());
        QList<int> ids;
        for (const vk::PacketRow &r : vk::readPacket(rights.toBytes()).rows)
            ids << r.values.value(0).toInt();
        EXPECT_EQ(ids, (QList<int>{32, 50, 55, 60, 65, 70, 110})) << round;
    }
}
