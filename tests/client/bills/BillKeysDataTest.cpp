// The commands of the keys that rebuild data: the order change (lines from the order's open
// lines, quantities, size titles) and Ctrl+F1's query sample (parameter rows, "ABC.XML", columns).
#include "BillKeysFixture.h"

#include "dataset/Field.h"
#include "grid/editors/TextEditors.h"

namespace {

// Each test builds the "CDS" rows, the grid's lines and the server's tables with Build, then sets
// FOrderInterID and calls FOrderInterChange itself with that field.
class OrderChange : public BillKeys {
protected:
    // "CDS" with the size table and the order's lines not entered by the user; lines with
    // quantity columns, FQty2's read-only; titles with and without a group part.
    void Build(const QList<vk::VariantList> &orderLines)
    {
        vk::DataSet &cds = bill->AddDataSet(QStringLiteral("CDS"));
        cds.createDataSet({{QStringLiteral("FIndex"), vk::FieldType::Integer},
                           {QStringLiteral("FTableType"), vk::FieldType::String, 20},
                           {QStringLiteral("FFiled"), vk::FieldType::String, 20},
                           {QStringLiteral("FCdssEnabled"), vk::FieldType::Boolean},
                           {QStringLiteral("FCdss2Enabled"), vk::FieldType::Boolean},
                           {QStringLiteral("FCdss3Enabled"), vk::FieldType::Boolean}});
        // The rows name fields per table kind: "FCdss" lists FItemID, FQty1 and FQty2, "FCdss2"
        // lists FSetSizeID and "FCdss3" lists FQty. The proxy's TClassBill answer ties FCdss2 to
        // t_SizeSet and FCdss3 to t_OrderLines, the two tables inserted at the end of Build.
        cds.appendRecord({1, QStringLiteral("FCdss"), QStringLiteral("FItemID"), true, false, false});
        cds.appendRecord({2, QStringLiteral("FCdss"), QStringLiteral("FQty1"), true, false, false});
        cds.appendRecord({3, QStringLiteral("FCdss"), QStringLiteral("FQty2"), true, false, false});
        cds.appendRecord({1, QStringLiteral("FCdss2"), QStringLiteral("FSetSizeID"), true, false, false});
        cds.appendRecord({1, QStringLiteral("FCdss3"), QStringLiteral("FQty"), true, false, false});
        // One set of definitions serves both the grid's lines and the t_OrderLines packet. An
        // order row therefore reads by position as VKI, MASVKI, FEntryID, FInterID, FItemID, FQty,
        // FQty1, FQty2.
        const vk::FieldDefs lineDefs{{QStringLiteral("VKI"), vk::FieldType::String, 38},
                                     {QStringLiteral("MASVKI"), vk::FieldType::String, 38},
                                     {QStringLiteral("FEntryID"), vk::FieldType::Integer},
                                     {QStringLiteral("FInterID"), vk::FieldType::Integer},
                                     {QStringLiteral("FItemID"), vk::FieldType::String, 10},
                                     {QStringLiteral("FQty"), vk::FieldType::Float},
                                     {QStringLiteral("FQty1"), vk::FieldType::Float},
                                     {QStringLiteral("FQty2"), vk::FieldType::Float}};
        vk::DataSet &lines = *bill->DetailDataSet(QStringLiteral("Cdss"));
        lines.createDataSet(lineDefs);
        // A stored line that is already there: after an order change the tests count only the
        // order's lines, so this "OLD" line must be gone. mergeChangeLog makes it a stored row
        // rather than a pending insert.
        lines.appendRecord({QStringLiteral("{OLD}"), QStringLiteral("{M1}"), 1, 0, QStringLiteral("OLD"), 1, 1, 1});
        lines.mergeChangeLog();
        bill->FCdss->setDataSet(&lines);
        // Columns are made from the fields so that title below, and Title and ReadOnly, can find
        // them by field name.
        bill->FCdss->addFieldColumns();
        // The column is copied into c, changed, and written back with set; changing c alone leaves
        // the grid's column as it was.
        auto title = [&](const char *field, const QString &text, bool readOnly) {
            const int at = bill->FCdss->columns().indexOfField(QString::fromLatin1(field));
            vk::GridColumn c = bill->FCdss->columns().at(at);
            c.title = text;
            c.readOnly = readOnly;
            bill->FCdss->columns().set(at, c);
        };
        // "尺码|1" has a group part before the bar, "2" has none. After the change they read "尺码|XL"
        // and "XXL": only the part after the bar is replaced, by the FSetSize whose FSetSizeID is
        // the column's field.
        title("FQty1", QStringLiteral(u"尺码|1"), true);
        title("FQty2", QStringLiteral("2"), true);
        title("FQty", QStringLiteral(u"数量"), true);
        // Same shape as t_SizeSet, so the size rows the change reads can land in Cdss2.
        bill->DetailDataSet(QStringLiteral("Cdss2"))
            ->createDataSet({{QStringLiteral("FSetSizeID"), vk::FieldType::String, 20},
                             {QStringLiteral("FSetSize"), vk::FieldType::String, 20}});
        // The size rows are keyed by quantity field name: FQty1 gets XL and FQty2 gets XXL.
        keys.tables.insert(QStringLiteral("t_SizeSet"),
                           Packet({{QStringLiteral("FSetSizeID"), vk::FieldType::String, 20},
                                   {QStringLiteral("FSetSize"), vk::FieldType::String, 20}},
                                  {{QStringLiteral("FQty1"), QStringLiteral("XL")},
                                   {QStringLiteral("FQty2"), QStringLiteral("XXL")}}));
        // OpenData answers any "select * from t_OrderLines …" with these rows, whatever the where
        // clause.
        keys.tables.insert(QStringLiteral("t_OrderLines"), Packet(lineDefs, orderLines));
    }
    // Reads the current title of the column bound to the field, after any change the bill made to
    // it.
    QString Title(const char *field)
    {
        return bill->FCdss->columns().at(bill->FCdss->columns().indexOfField(QString::fromLatin1(field))).title;
    }
    bool ReadOnly(const char *field)
    {
        return bill->FCdss->columns().at(bill->FCdss->columns().indexOfField(QString::fromLatin1(field))).readOnly;
    }
};

TEST_F(OrderChange, LinesComeFromTheOpenOrderLines)
{
    Build({{QStringLiteral("{O1}"), QStringLiteral("{ORDER}"), 5, 7, QStringLiteral("I1"), 4.0, 9.0, 9.0},
           {QStringLiteral("{O2}"), QStringLiteral("{ORDER}"), 6, 7, QStringLiteral("I2"), 0.0, 9.0, 9.0},
           {QStringLiteral("{O3}"), QStringLiteral("{ORDER}"), 7, 7, QStringLiteral("I3"), 2.0, 9.0, 9.0}});
    Cds1().fieldByName(QStringLiteral("FOrderInterID")).setValue(7);
    bill->FOrderInterChange(Cds1().fieldByName(QStringLiteral("FOrderInterID")));
    // The order lines are asked for by the FInterID just set: 7 gives "where FInterID=7".
    EXPECT_TRUE(keys.sqls.contains(QStringLiteral("select * from t_OrderLines where FInterID=7")));
    vk::DataSet &lines = *bill->DetailDataSet(QStringLiteral("Cdss"));
    ASSERT_EQ(lines.recordCount(), 2);
    EXPECT_EQ(lines.recNo(), 1);
    EXPECT_EQ(lines.fieldByName(QStringLiteral("FItemID")).asString(), QStringLiteral("I1"));
    // The order's keys and numbers stay the order's.
    EXPECT_NE(lines.fieldByName(QStringLiteral("VKI")).asString(), QStringLiteral("{O1}"));
    EXPECT_NE(lines.fieldByName(QStringLiteral("MASVKI")).asString(), QStringLiteral("{ORDER}"));
    EXPECT_NE(lines.fieldByName(QStringLiteral("FInterID")).asInteger(), 7);
    EXPECT_NE(lines.fieldByName(QStringLiteral("FEntryID")).asInteger(), 5);
    // FQty's column is read-only: the value stays what the new line had; the size columns
    // were made editable by the size labels only after the lines were built.
    EXPECT_TRUE(lines.fieldByName(QStringLiteral("FQty")).isNull());
    EXPECT_TRUE(lines.fieldByName(QStringLiteral("FQty1")).isNull());
    EXPECT_EQ(Title("FQty1"), QStringLiteral(u"尺码|XL"));
    EXPECT_EQ(Title("FQty2"), QStringLiteral("XXL"));
    EXPECT_FALSE(ReadOnly("FQty1"));
    // No message box was raised; on failure the collected texts are printed.
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
}

TEST_F(OrderChange, EditableQuantitiesStartAtZero)
{
    Build({{QStringLiteral("{O1}"), QStringLiteral("{ORDER}"), 5, 7, QStringLiteral("I1"), 4.0, 9.0, 9.0}});
    // FQty's column is made editable before the change, unlike in Build, to see what an editable
    // quantity starts at.
    const int at = bill->FCdss->columns().indexOfField(QStringLiteral("FQty"));
    vk::GridColumn c = bill->FCdss->columns().at(at);
    c.readOnly = false;
    bill->FCdss->columns().set(at, c);
    Cds1().fieldByName(QStringLiteral("FOrderInterID")).setValue(7);
    bill->FOrderInterChange(Cds1().fieldByName(QStringLiteral("FOrderInterID")));
    vk::DataSet &lines = *bill->DetailDataSet(QStringLiteral("Cdss"));
    ASSERT_EQ(lines.recordCount(), 1);
    // An editable quantity is set to 0 rather than copied: the order's 4.0 does not appear.
    EXPECT_EQ(lines.fieldByName(QStringLiteral("FQty")).asFloat(), 0.0);
    // FQty2 was still read-only when the lines were built, so it stays null even though the order
    // line had 9.0.
    EXPECT_TRUE(lines.fieldByName(QStringLiteral("FQty2")).isNull());
}

TEST_F(OrderChange, AnOrderWithoutOpenQuantitiesLeavesNoLines)
{
    // 0 and -3 are both not open, so neither line is kept and the grid ends up empty.
    Build({{QStringLiteral("{O1}"), QStringLiteral("{ORDER}"), 5, 7, QStringLiteral("I1"), 0.0, 9.0, 9.0},
           {QStringLiteral("{O2}"), QStringLiteral("{ORDER}"), 6, 7, QStringLiteral("I2"), -3.0, 9.0, 9.0}});
    Cds1().fieldByName(QStringLiteral("FOrderInterID")).setValue(7);
    bill->FOrderInterChange(Cds1().fieldByName(QStringLiteral("FOrderInterID")));
    EXPECT_TRUE(bill->DetailDataSet(QStringLiteral("Cdss"))->isEmpty());
}

// Ctrl+F1 in the FSQLString memo runs the text once against the proxy's sample packet. It rewrites
// the parameter rows (Cdss2) and the column rows (Cdss), and writes "ABC.XML" into the program
// directory.
class QuerySample : public BillKeys {
protected:
    void SetUp() override
    {
        BillKeys::SetUp();
        // The program directory must exist, because the sample file is written there and read back
        // from program.path().
        ASSERT_TRUE(program.isValid());
        // The directory is process-wide; TearDown sets it back to empty before the temporary
        // directory goes away with the fixture.
        SetProgramDir(program.path());
        vk::DataSet &columns = *bill->DetailDataSet(QStringLiteral("Cdss"));
        columns.createDataSet({{QStringLiteral("FFiled"), vk::FieldType::String, 20},
                               {QStringLiteral("FFiledName"), vk::FieldType::String, 20},
                               {QStringLiteral("FWidth"), vk::FieldType::Integer},
                               {QStringLiteral("FEntryID"), vk::FieldType::Integer}});
        // One column row whose FFiled, "B", is also a sample field. The tests expect its name 数量
        // to be kept and its FEntryID of 9 renumbered.
        columns.appendRecord({QStringLiteral("B"), QStringLiteral(u"数量"), 12, 9});
        columns.mergeChangeLog();
        bill->FCdss->setDataSet(&columns);
        vk::DataSet &params = *bill->DetailDataSet(QStringLiteral("Cdss2"));
        params.createDataSet({{QStringLiteral("FParam"), vk::FieldType::String, 20},
                              {QStringLiteral("FDataType"), vk::FieldType::String, 20}});
        // One parameter row: it is replaced when the text names parameters and kept when it names
        // none.
        params.appendRecord({QStringLiteral("OLD"), QStringLiteral("Date")});
        params.mergeChangeLog();
        bill->FCdss2->setDataSet(&params);
        bill->FCdss2->addFieldColumns();
        memo = Editor<vk::DbMemo>(QStringLiteral("FSQLString"), 100);
        // Any OpenDataDB query without "TClassBill" gets this packet: A as a 30-wide string, B as
        // an integer, one row x, 1.
        keys.sample =
            Packet({{QStringLiteral("A"), vk::FieldType::String, 30}, {QStringLiteral("B"), vk::FieldType::Integer}},
                   {{QStringLiteral("x"), 1}});
        // [DBNAME] in the text becomes [SYS1], and COMPANIES is the database the sample query goes
        // to, seen as the "CO1|" prefix in the log.
        DBNAME = QStringLiteral("SYS1");
        COMPANIES = QStringLiteral("CO1");
    }
    void TearDown() override
    {
        SetProgramDir(QString());
        BillKeys::TearDown();
    }
    QString Run(const QString &sql)
    {
        Cds1().fieldByName(QStringLiteral("FSQLString")).setValue(sql);
        // The window is shown and the memo focused before the key, so Ctrl+F1 reaches the memo.
        Show();
        memo->setFocus();
        QTest::keyClick(memo, Qt::Key_F1, Qt::ControlModifier);
        // The last logged query is the sample run; with nothing logged the result is empty.
        return keys.sqls.isEmpty() ? QString() : keys.sqls.last();
    }
    QStringList Params()
    {
        vk::DataSet &params = *bill->DetailDataSet(QStringLiteral("Cdss2"));
        QStringList out;
        for (int i = 0; i < params.recordCount(); ++i)
            out << params.valueAt(params.rowAt(i), 0).toString();
        return out;
    }

    QTemporaryDir program;
    vk::DbMemo *memo = nullptr;
};

TEST_F(QuerySample, ParametersBecomeRowsAndSampleValues)
{
    // Bare :Day and :Who each become '' in the query sent, while the quoted ':Day' is left as
    // written and yields no parameter row.
    const QString sent = Run(QStringLiteral("select A, B from [DBNAME].dbo.T where C=:Day and D=':Day' and E=:Who"));
    // The query is wrapped in SET NOCOUNT ON/OFF, with carriage returns between the parts.
    EXPECT_EQ(sent, QStringLiteral("CO1|SET NOCOUNT ON;\rselect A, B from [SYS1].dbo.T where C='' and D=':Day' and "
                                   "E=''\rSET NOCOUNT OFF;"));
    EXPECT_EQ(Params(), (QStringList{QStringLiteral("Day"), QStringLiteral("Who")}));
    // The sample data as the designer reads it back.
    vk::DataSet back;
    back.loadFromFile(QDir(program.path()).filePath(QStringLiteral("ABC.XML")));
    QFile raw(QDir(program.path()).filePath(QStringLiteral("ABC.XML")));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // The file holds a data packet as text, not only what loadFromFile accepts.
    EXPECT_TRUE(raw.readAll().contains("<DATAPACKET"));
    ASSERT_EQ(back.fieldCount(), 2);
    EXPECT_EQ(back.fieldByName(QStringLiteral("A")).asString(), QStringLiteral("x"));
    // One column row per result field, numbered in the result's order; names kept.
    vk::DataSet &columns = *bill->DetailDataSet(QStringLiteral("Cdss"));
    // Two rows: A is added and B is kept. A's width, 30, comes from its string size, and FEntryID
    // follows the result order: A 1, B 2.
    ASSERT_EQ(columns.recordCount(), 2);
    ASSERT_TRUE(columns.locate(QStringLiteral("FFiled"), vk::Variant(QStringLiteral("A"))));
    EXPECT_EQ(columns.fieldByName(QStringLiteral("FFiledName")).asString(), QStringLiteral("A"));
    EXPECT_EQ(columns.fieldByName(QStringLiteral("FWidth")).asInteger(), 30);
    EXPECT_EQ(columns.fieldByName(QStringLiteral("FEntryID")).asInteger(), 1);
    ASSERT_TRUE(columns.locate(QStringLiteral("FFiled"), vk::Variant(QStringLiteral("B"))));
    EXPECT_EQ(columns.fieldByName(QStringLiteral("FFiledName")).asString(), QStringLiteral(u"数量"));
    EXPECT_EQ(columns.fieldByName(QStringLiteral("FEntryID")).asInteger(), 2);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
}

TEST_F(QuerySample, WithoutParametersTheRowsStayAndTheirTypesGiveSamples)
{
    const QString sent = Run(QStringLiteral("select A, B from T"));
    EXPECT_EQ(sent, QStringLiteral("CO1|SET NOCOUNT ON;\rselect A, B from T\rSET NOCOUNT OFF;"));
    // No parameters in the text, so the old "OLD" row is left as it was.
    EXPECT_EQ(Params(), QStringList{QStringLiteral("OLD")});
    EXPECT_TRUE(QFileInfo::exists(QDir(program.path()).filePath(QStringLiteral("ABC.XML"))));
}

TEST_F(QuerySample, AFailureIsShown)
{
    // Bytes that are not a packet make loading the sample fail, which the test expects to show as
    // exactly one message box.
    keys.sample = QByteArray("not a packet");
    Run(QStringLiteral("select 1"));
    EXPECT_EQ(boxes.size(), 1);
    // The busy mark is gone: the next key works.
    EXPECT_FALSE(bill->TryBeginBusy());
    bill->EndBusy();
}

} // namespace
