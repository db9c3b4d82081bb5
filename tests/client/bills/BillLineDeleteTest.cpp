// What goes with a deleted line (the source row's lock, merged quantities,
// its share of the sums, the lines of linked grids, a size set), the red/blue
// switch, and post errors told by the field's caption.
#include "BillLinesFixture.h"

#include "grid/GridColumns.h"

namespace {

// The window's definitions: table type, field, caption, formula, default, script.
void Definitions(TFBILL &bill, std::initializer_list<std::array<const char *, 6>> rows)
{
    vk::DataSet &cds = bill.AddDataSet(QStringLiteral("CDS"));
    cds.createDataSet({{QStringLiteral("FTableType"), vk::FieldType::String, 20},
                       {QStringLiteral("FFiled"), vk::FieldType::String, 20},
                       {QStringLiteral("FFiledDesc"), vk::FieldType::String, 20},
                       {QStringLiteral("FLookUpFileds"), vk::FieldType::String, 60},
                       {QStringLiteral("Fdefault"), vk::FieldType::String, 20},
                       {QStringLiteral("DBLookupComboboxEhUpdateData"), vk::FieldType::String, 400}});
    for (const auto &r : rows) {
        vk::VariantList values;
        for (const char *v : r)
            values << QString::fromUtf8(v);
        cds.appendRecord(values);
    }
    // The window's own copy is filtered to the detail rows, as the builder leaves it.
    cds.setFilter(QStringLiteral("FTableType Like 'FCdss%'"));
    cds.setFiltered(true);
}

void Set(vk::DataSet &ds, int recNo, const char *field, const vk::Variant &value)
{
    ds.setRecNo(recNo);
    ds.edit();
    ds.fieldByName(QString::fromLatin1(field)).setValue(value);
    ds.post();
}

QString Column(vk::DataSet &ds, const char *field)
{
    QStringList out;
    for (ds.first(); !ds.eof(); ds.next())
        out << ds.fieldByName(QString::fromLatin1(field)).asString();
    return out.join(QLatin1Char(' '));
}

} // namespace

TEST_F(BillLines, ADeletedLineReleasesOnlyTheUsersOwnLockOnItsSourceRow)
{
    vk::DataSet &ds = Lines(QStringLiteral("Cdss"), {QStringLiteral("a"), QStringLiteral("b")});
    Set(ds, 1, "FSrurceVKI", QStringLiteral("{SRC-1}"));
    VkUser = QStringLiteral("U0'1");
    ds.setRecNo(2);
    Trigger("ActRowDel"); // no source: no call
    EXPECT_TRUE(proxy.execs.isEmpty());
    ds.setRecNo(1);
    Trigger("ActRowDel");
    ASSERT_EQ(proxy.execs.size(), 1);
    EXPECT_EQ(proxy.execs.first(),
              QStringLiteral("DELETE FROM VKILock WHERE VKI= '{M1}' AND LockVKI ='{SRC-1}' AND FUserID='U0''1'"));
    EXPECT_TRUE(ds.isEmpty());
}

TEST_F(BillLines, DeletingAMasterLineTakesItsLinkedLinesAlongAndResetsASizeSet)
{
    // The lines' column FSetSizeID stands for a size column.
    Definitions(*bill, {{"FCdss", "FSetSizeID", "尺码", "", "S", ""}, {"FCdss", "FQty", "数量", "SumList(", "", ""}});
    vk::DataSet &head = Lines(QStringLiteral("Cdss"), {QStringLiteral("a"), QStringLiteral("b")});
    vk::DataSet &sub = Lines(QStringLiteral("Cdss2"), {}, &head);
    for (const char *master : {"{L-Cdss-a}", "{L-Cdss-b}"})
        sub.appendRecord({QStringLiteral("{S-%1}").arg(QString::fromLatin1(master)), QString::fromLatin1(master), 1, 0,
                          QString::fromLatin1(master).mid(8, 1), 1.0, QStringLiteral("{SRC-%1}").arg(master[8]),
                          master[8] == 'a' ? vk::Variant(QStringLiteral("FSetSizeID")) : vk::Variant::null()});
    sub.setMasterFields(QStringLiteral("VKI"));

    // The size set of line a named a column of the lines' grid.
    vk::DataGrid *grid = bill->FCdss;
    const int column = grid->columns().indexOfField(QStringLiteral("FSetSizeID"));
    ASSERT_GE(column, 0);
    vk::GridColumn c = grid->columns().at(column);
    c.title = QStringLiteral("XL");
    grid->columns().set(column, c);
    grid->setFooterVisible(true);
    std::vector<double> zeroed;
    head.fieldByName(QStringLiteral("FQty")).setOnChange([&](vk::Field &f) { zeroed.push_back(f.asFloat()); });

    bill->FActiveGrid = grid;
    head.setRecNo(1);
    Trigger("ActRowDel");
    EXPECT_EQ(Order(head), QStringLiteral("b:1"));
    EXPECT_EQ(zeroed, std::vector<double>{0}); // its share of the sums went first
    // Line a's sub-line went, with its source lock; line b's stays.
    EXPECT_EQ(proxy.execs.size(), 1);
    EXPECT_TRUE(proxy.execs.value(0).contains(QStringLiteral("{SRC-a}")));
    head.first();
    EXPECT_EQ(Column(sub, "FName"), QStringLiteral("b"));
    sub.setMasterSource(nullptr);
    EXPECT_EQ(sub.recordCount(), 1);
    // The size column has its caption back, is read-only and holds the default.
    EXPECT_EQ(grid->columns().at(column).title, QStringLiteral(u"尺码"));
    EXPECT_TRUE(grid->columns().at(column).readOnly);
    EXPECT_EQ(Column(head, "FSetSizeID"), QStringLiteral("S"));
}

TEST_F(BillLines, DeletingASummedLineTakesItsQuantityBackFromTheMergedLines)
{
    Definitions(*bill, {{"FTableName", "VKI", "", "", "",
                         "SetIsNotDeleteGrid(FCdss3);\r\nSumtoBill(SumBill:FCdss,FromBill:FCdss4,"
                         "SumBillKeyS:FName,SumBillQty:FQty,FromBillKeyS:FName,FromBillQty:FQty,);"}});
    vk::DataSet &merged =
        Lines(QStringLiteral("Cdss4"), {QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("y")});
    Set(merged, 1, "FQty", 3.0);
    Set(merged, 2, "FQty", 4.0);
    Set(merged, 3, "FQty", 9.0);
    vk::DataSet &sum = Lines(QStringLiteral("Cdss"), {QStringLiteral("x"), QStringLiteral("y")});
    Set(sum, 1, "FQty", 5.0);
    sum.setRecNo(1);
    Trigger("ActRowDel");
    // 3 of the 5 went with the first line, the other 2 from the second.
    EXPECT_EQ(Order(merged), QStringLiteral("x:1 y:2"));
    EXPECT_EQ(Column(merged, "FQty"), QStringLiteral("2 9"));
    EXPECT_EQ(Order(sum), QStringLiteral("y:1"));
}

TEST_F(BillLines, RedAndBlueSwitchTheSignOfEveryQuantity)
{
    vk::DataSet &ds = Lines(QStringLiteral("Cdss"), {QStringLiteral("a"), QStringLiteral("b")});
    Set(ds, 2, "FQty", -2.0);
    QAction *redBlue = bill->Action(QStringLiteral("ActRedBlue"));
    ASSERT_EQ(redBlue->text(), QStringLiteral(u"红字"));
    redBlue->trigger();
    EXPECT_EQ(redBlue->text(), QStringLiteral(u"蓝字"));
    EXPECT_EQ(Column(ds, "FQty"), QStringLiteral("-1 -2"));
    redBlue->trigger();
    EXPECT_EQ(redBlue->text(), QStringLiteral(u"红字"));
    EXPECT_EQ(Column(ds, "FQty"), QStringLiteral("1 2"));
    // The busy mark was ended: another action runs.
    EXPECT_FALSE(bill->TryBeginBusy());
}

TEST_F(BillLines, APostErrorNamesTheRequiredFieldByItsCaptionAndKeepsTheLine)
{
    Definitions(*bill, {{"FTableName", "FNote", "备注", "", "", ""}, {"FCdss", "FItem", "物料", "", "", ""}});
    vk::DataSet &ds = *bill->DetailDataSet(QStringLiteral("Cdss"));
    ds.createDataSet({{QStringLiteral("FEntryID"), vk::FieldType::Integer},
                      {QStringLiteral("FItem"), vk::FieldType::String, 20, true},
                      {QStringLiteral("FQty"), vk::FieldType::Float}});
    ds.append();
    ds.fieldByName(QStringLiteral("FQty")).setValue(4.0);
    EXPECT_THROW(ds.post(), vk::AbortError);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.first(), QStringLiteral(u"\"物料\" 不可以为空值!"));
    EXPECT_EQ(ds.state(), vk::DataSetState::Insert);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("FQty")).asFloat(), 4.0);
    ds.fieldByName(QStringLiteral("FItem")).setValue(QStringLiteral("I01"));
    ds.post();
    EXPECT_EQ(ds.fieldByName(QStringLiteral("FEntryID")).asInteger(), 1);

    // The header's required field is looked up as the master table's.
    vk::DataSet &head = bill->Cds1();
    head.createDataSet({{QStringLiteral("FNote"), vk::FieldType::String, 20, true}});
    head.append();
    EXPECT_THROW(head.post(), vk::AbortError);
    EXPECT_EQ(boxes.value(1), QStringLiteral(u"\"备注\" 不可以为空值!"));
}
