// The grid model: what cells show through their columns, and what edits write.
#include "GridFixture.h"

using namespace vk;
using namespace vk::test;

namespace {
struct GridModelTest : OrdersFixture {
    GridColumns columns;
    GridModel model{&columns};

    void SetUp() override
    {
        OrdersFixture::SetUp();
        columns.setAll(orderColumns(&items));
        model.setDataSet(&orders);
    }
    QString text(int row, int column) const { return model.displayText(row, column); }
    int col(const char *field) const { return columns.indexOfField(QString::fromUtf8(field)); }
};

TEST_F(GridModelTest, CellsShowThroughTheirColumns)
{
    ASSERT_EQ(model.columnCount(), 8);
    EXPECT_EQ(text(0, col("QTY")), QStringLiteral("1,234.50")); // the field's pattern
    EXPECT_EQ(text(2, col("QTY")), QString());                  // Null
    EXPECT_EQ(text(1, col("PRICE")), QStringLiteral("1.25"));   // the column's pattern wins
    EXPECT_EQ(text(1, col("KIND")), QStringLiteral("Beta"));    // key list
    EXPECT_EQ(text(1, col("ITEM")), QStringLiteral("Ruler"));   // lookup result
    EXPECT_EQ(model.index(0, col("PAID")).data(Qt::CheckStateRole), QVariant(Qt::Checked));
    EXPECT_EQ(model.index(0, col("PAID")).data(Qt::DisplayRole), QVariant());
    EXPECT_EQ(model.index(0, col("QTY")).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(model.index(0, col("NOTE")).data(Qt::EditRole), QVariant(QDate(2024, 1, 5)));
    EXPECT_EQ(model.headerData(col("QTY"), Qt::Horizontal).toString(), QStringLiteral("Quantity"));
    EXPECT_EQ(model.headerData(col("QTY"), Qt::Horizontal, GridModel::TitleRole).toString(),
              QStringLiteral("Item|Quantity"));
    EXPECT_EQ(model.headerData(1, Qt::Vertical).toInt(), 2); // record numbers

    // A column bound to no field shows nothing and cannot be edited.
    columns.add(GridColumn("MISSING"));
    EXPECT_EQ(text(0, 8), QString());
    EXPECT_EQ(model.flags(model.index(0, 8)), Qt::NoItemFlags);
    // A hidden column keeps its model column.
    columns.setVisible(col("PRICE"), false);
    EXPECT_EQ(model.columnCount(), 9);
}

// Shown texts are kept between repaints: each change must still reach the cells.
TEST_F(GridModelTest, ShownTextsFollowEveryChange)
{
    const int qty = col("QTY");
    const auto shown = [&](int row) { return model.index(row, qty).data(Qt::DisplayRole).toString(); };
    ASSERT_EQ(shown(0), QStringLiteral("1,234.50"));
    ASSERT_EQ(shown(0), QStringLiteral("1,234.50")); // asked again, as a repaint does

    orders.first();
    orders.edit();
    orders.fieldByName("QTY").setValue(7.0);
    EXPECT_EQ(shown(0), QStringLiteral("7.00")); // the edit buffer while editing
    orders.cancel();
    EXPECT_EQ(shown(0), QStringLiteral("1,234.50"));
    orders.edit();
    orders.fieldByName("QTY").setValue(8.0);
    orders.post();
    EXPECT_EQ(shown(0), QStringLiteral("8.00"));

    orders.fieldByName("QTY").setDisplayFormat(QStringLiteral("0.0"));
    EXPECT_EQ(shown(0), QStringLiteral("8.0"));

    const QString second = shown(1);
    orders.first();
    orders.deleteRecord();
    EXPECT_EQ(shown(0), second); // the rows below moved up

    orders.setIndexFieldNames(QStringLiteral("ID"));
    const QString first = shown(0);
    orders.setIndexFieldNames(QStringLiteral("QTY"));
    EXPECT_EQ(shown(0), QString()); // Null orders first
    orders.setIndexFieldNames(QStringLiteral("ID"));
    EXPECT_EQ(shown(0), first);

    DataSet other;
    other.createDataSet({{"QTY", FieldType::Float}});
    other.appendRecord({3.0});
    model.setDataSet(&other);
    EXPECT_EQ(shown(0), QStringLiteral("3"));
}

// What a column shows for all its cells (alignment, check boxes) follows the column's settings,
// and a check-box cell shows no text even after its text was asked for (as find and exports do).
TEST_F(GridModelTest, ColumnWideAnswersFollowTheColumn)
{
    const int qty = col("QTY");
    const int paid = col("PAID");
    const auto align = [&](int column) { return model.index(0, column).data(Qt::TextAlignmentRole).toInt(); };
    ASSERT_EQ(align(qty), int(Qt::AlignRight | Qt::AlignVCenter));
    GridColumn centred = columns.at(qty);
    centred.alignment = Qt::AlignHCenter;
    columns.set(qty, centred);
    EXPECT_EQ(align(qty), int(Qt::AlignHCenter | Qt::AlignVCenter));

    EXPECT_FALSE(text(0, paid).isEmpty());
    EXPECT_EQ(model.index(0, paid).data(Qt::DisplayRole), QVariant());
    EXPECT_EQ(model.index(0, paid).data(Qt::CheckStateRole), QVariant(Qt::Checked));
    GridColumn picked = columns.at(paid);
    picked.keyList = {QStringLiteral("1"), QStringLiteral("0")};
    picked.pickList = {QStringLiteral("Paid"), QStringLiteral("Open")};
    columns.set(paid, picked);
    EXPECT_EQ(model.index(0, paid).data(Qt::CheckStateRole), QVariant());
    EXPECT_FALSE(model.index(0, paid).data(Qt::DisplayRole).toString().isEmpty());

    // Rows and columns outside the grid answer nothing.
    EXPECT_EQ(model.data(model.index(0, qty).siblingAtRow(-1), Qt::TextAlignmentRole), QVariant());
    model.setDataSet(nullptr);
    EXPECT_EQ(model.index(0, qty).data(Qt::TextAlignmentRole), QVariant());
}

TEST_F(GridModelTest, LookupTextsFollowTheListDataSet)
{
    EXPECT_EQ(text(0, col("ITEM")), QStringLiteral("Pencil"));
    items.first();
    items.edit();
    items.fieldByName("NAME").setValue("Pen");
    items.post();
    EXPECT_EQ(text(0, col("ITEM")), QStringLiteral("Pen"));
    // A key the list does not hold shows nothing rather than a wrong row.
    orders.first();
    orders.edit();
    orders.fieldByName("ITEM").setValue("ZZ");
    orders.post();
    EXPECT_EQ(text(0, col("ITEM")), QString());
}

TEST_F(GridModelTest, EditsWriteThroughTheirColumns)
{
    // the key of the picked text
    ASSERT_TRUE(model.setData(model.index(0, col("KIND")), QStringLiteral("Beta")));
    orders.first();
    EXPECT_EQ(orders.fieldByName("KIND").asString(), QStringLiteral("B"));
    // a number typed as shown, thousands and all
    ASSERT_TRUE(model.setData(model.index(1, col("QTY")), QStringLiteral("2,000.25")));
    orders.setRecNo(2);
    EXPECT_DOUBLE_EQ(orders.fieldByName("QTY").asFloat(), 2000.25);
    // clearing a number cell stores Null
    ASSERT_TRUE(model.setData(model.index(1, col("QTY")), QString()));
    EXPECT_TRUE(orders.fieldByName("QTY").isNull());
    // a "DateTime" text column takes a date as "yyyy-MM-dd"
    ASSERT_TRUE(model.setData(model.index(1, col("NOTE")), QDate(2025, 6, 7)));
    EXPECT_EQ(orders.fieldByName("NOTE").asString(), QStringLiteral("2025-06-07"));
    // check boxes
    ASSERT_TRUE(model.setData(model.index(1, col("PAID")), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(orders.fieldByName("PAID").asBoolean());
    // the text last entered is kept per column
    EXPECT_EQ(columns.at(col("QTY")).lastText, QString());
    ASSERT_TRUE(model.setData(model.index(0, col("QTY")), QStringLiteral("7")));
    EXPECT_EQ(columns.at(col("QTY")).lastText, QStringLiteral("7"));
}

TEST_F(GridModelTest, RefusedEditsLeaveTheRowAsItWas)
{
    EXPECT_FALSE(model.setData(model.index(0, col("QTY")), QStringLiteral("many")));
    EXPECT_FALSE(model.lastError().isEmpty());
    EXPECT_EQ(orders.state(), DataSetState::Browse);
    EXPECT_EQ(text(0, col("QTY")), QStringLiteral("1,234.50"));
    GridColumn ro = columns.at(col("ID"));
    ro.readOnly = true;
    columns.set(col("ID"), ro);
    EXPECT_FALSE(model.flags(model.index(0, col("ID"))) & Qt::ItemIsEditable);
}

TEST_F(GridModelTest, LookupFieldsOfTheDataSetEditTheirKey)
{
    orders.addLookupField("ITEM_NAME", FieldType::String, 30, "ITEM", &items, "CODE", "NAME");
    columns.setAll({GridColumn("ID"), GridColumn("ITEM_NAME")});
    EXPECT_EQ(text(1, 1), QStringLiteral("Ruler"));
    EXPECT_EQ(model.targetField(1), orders.findField("ITEM"));
    EXPECT_TRUE(model.flags(model.index(1, 1)) & Qt::ItemIsEditable);
    ASSERT_TRUE(model.setFieldValue(1, *model.targetField(1), Variant("S3")));
    EXPECT_EQ(text(1, 1), QStringLiteral("Stapler"));
}

TEST_F(GridModelTest, CellColoursComeFromTheCallback)
{
    model.setCellColorHandler([&](const CellInfo &cell) {
        CellColors c;
        if (cell.field && cell.field->fieldName() == u"QTY" && !cell.value.isNullOrUnassigned() &&
            cell.value.toDouble() > 100)
            c.background = Qt::red;
        if (cell.record.isValid() && orders.valueAt(cell.record, orders.fieldByName("KIND").index()).toString() == u"B")
            c.foreground = Qt::blue;
        return c;
    });
    EXPECT_EQ(model.index(0, col("QTY")).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_FALSE(model.index(1, col("QTY")).data(Qt::BackgroundRole).isValid());
    EXPECT_EQ(model.index(1, col("ID")).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::blue));
}
// Painting asks a cell for all its roles at once: each answer must be what data() gives for that
// role alone, over every cell kind, with and without colours, while browsing, editing and
// inserting, and outside the rows.
TEST_F(GridModelTest, RolesAskedTogetherAnswerAsAlone)
{
    GridColumn aligned("NOTE", "Note", 60);
    aligned.alignment = Qt::AlignHCenter;
    columns.add(aligned);
    columns.add(GridColumn("MISSING"));
    const int roles[] = {Qt::DisplayRole,    Qt::DecorationRole,    Qt::EditRole,        Qt::ToolTipRole,
                         Qt::FontRole,       Qt::TextAlignmentRole, Qt::BackgroundRole,  Qt::ForegroundRole,
                         Qt::CheckStateRole, GridModel::TextRole,   GridModel::TitleRole};
    const auto compare = [&](const char *when) {
        for (int row = -1; row <= model.rowCount(); ++row)
            for (int column = 0; column < model.columnCount(); ++column) {
                const QModelIndex index = model.index(row, column); // invalid outside the rows
                std::vector<QModelRoleData> together;
                for (int role : roles)
                    together.emplace_back(role);
                // A painted cell is asked twice: the second time its text is a kept one.
                for (int pass = 0; pass < 2; ++pass) {
                    model.multiData(index, together);
                    for (const QModelRoleData &d : together)
                        EXPECT_EQ(d.data(), model.data(index, d.role()))
                            << when << " row " << row << " column " << column << " role " << d.role();
                }
            }
    };
    compare("browsing");
    model.setCellColorHandler([](const CellInfo &cell) {
        CellColors c;
        if (cell.column % 2 == 0)
            c.background = Qt::yellow;
        if (cell.row == 1)
            c.foreground = Qt::blue;
        return c;
    });
    compare("coloured");
    orders.first();
    orders.edit();
    orders.fieldByName("QTY").setValue(7.0);
    compare("editing");
    orders.cancel();
    orders.append();
    compare("inserting");
    orders.cancel();
}
} // namespace

// A column is found by its field name as a case-insensitive scan finds it: the first of names that
// differ only in case, none for names of other lengths or absent.
TEST(GridColumnsLookup, IndexOfFieldIsThePlainCaseInsensitiveScan)
{
    GridColumns columns;
    const QStringList names = {
        QStringLiteral("FQty"),          QStringLiteral("fqty"),  QStringLiteral("FQt"),  QStringLiteral("FQtyX"),
        QString::fromUtf16(u"\u212Aey"), QStringLiteral("Größe"), QStringLiteral("F[ty"), QString()};
    QList<GridColumn> list;
    for (const QString &n : names)
        list.append(GridColumn{n});
    columns.setAll(list);
    const QStringList asked = {QStringLiteral("FQTY"),
                               QStringLiteral("fqty"),
                               QStringLiteral("fqt"),
                               QStringLiteral("FQTYX"),
                               QStringLiteral("KEY"),
                               QStringLiteral("GRÖSSE"),
                               QStringLiteral("GRÖßE"),
                               QStringLiteral("f{ty"),
                               QStringLiteral("F"),
                               QStringLiteral("absent"),
                               QString()};
    for (const QString &a : asked) {
        int plain = -1;
        for (int i = 0; i < names.size() && plain < 0; ++i)
            if (names[i].compare(a, Qt::CaseInsensitive) == 0)
                plain = i;
        EXPECT_EQ(columns.indexOfField(a), plain) << qPrintable(a);
    }
}
