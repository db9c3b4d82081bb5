// Detail lines of the bill window: line numbers through inserts, moves and
// deletes in several grids, new-line defaults with a server that answers or
// not, and what goes with a deleted line.
#include "BillLinesFixture.h"

#include "grid/GridColumns.h"

#include <QTest>

namespace {

// The one step each case of NumbersStayOneToNInEveryGrid takes.
enum class Op { Append, InsertBefore, MoveUp, MoveDown, Delete };

void NewLine(vk::DataSet &ds, const char *name)
{
    // Lines without a master link take the header's key here, as a linked one does by itself.
    if (vk::Field &master = ds.fieldByName(QStringLiteral("MASVKI")); master.isNull())
        master.setValue(QStringLiteral("{M1}"));
    ds.fieldByName(QStringLiteral("FName")).setValue(QString::fromLatin1(name));
    // Posting ends the insert, and with it the work a new line gets on being stored.
    ds.post();
}

} // namespace

TEST_F(BillLines, NumbersStayOneToNInEveryGrid)
{
    // Each case starts from the first lines of a..d, with the cursor on line cursor, where 0 means
    // the grid is empty.
    const struct {
        const char *what;
        int lines, cursor;
        Op op;
        const char *order;   // after the step
        const char *current; // the line the cursor is on after it
    } cases[] = {
        {"insert before the first", 3, 1, Op::InsertBefore, "n:1 a:2 b:3 c:4", "n"},
        {"insert on the last", 3, 3, Op::InsertBefore, "a:1 b:2 n:3 c:4", "n"},
        {"insert in the middle", 4, 2, Op::InsertBefore, "a:1 n:2 b:3 c:4 d:5", "n"},
        {"append", 3, 3, Op::Append, "a:1 b:2 c:3 n:4", "n"},
        {"insert into an empty grid does nothing", 0, 0, Op::InsertBefore, "", ""},
        {"move up", 3, 3, Op::MoveUp, "a:1 c:2 b:3", "c"},
        {"move up on the first", 3, 1, Op::MoveUp, "a:1 b:2 c:3", "a"},
        {"move down", 3, 1, Op::MoveDown, "b:1 a:2 c:3", "a"},
        {"move down on the last", 3, 3, Op::MoveDown, "a:1 b:2 c:3", "c"},
        {"delete the second of four", 4, 2, Op::Delete, "a:1 c:2 d:3", "c"},
        {"delete the last but one", 4, 3, Op::Delete, "a:1 b:2 d:3", "d"},
        {"delete the last", 3, 3, Op::Delete, "a:1 b:2", "b"},
        {"delete the only line", 1, 1, Op::Delete, "", ""},
    };
    const QStringList names = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
    // Every case runs in two different detail grids.
    for (const char *set : {"Cdss", "Cdss4"}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(set) + ": " + c.what);
            // A fresh window and fresh boxes for each case, so nothing carries over from the last.
            TearDown();
            SetUp();
            vk::DataSet &ds = Lines(QString::fromLatin1(set), names.mid(0, c.lines));
            if (c.cursor > 0)
                ds.setRecNo(c.cursor);
            switch (c.op) {
            case Op::Append:
                ds.append();
                NewLine(ds, "n");
                break;
            case Op::InsertBefore:
                // In an empty grid the action starts no line and the dataset stays out of insert,
                // so no line is filled; e.g. three lines with the cursor on c give a:1 b:2 n:3
                // c:4.
                Trigger("ActInsert");
                if (ds.state() == vk::DataSetState::Insert)
                    NewLine(ds, "n");
                break;
            case Op::MoveUp: Trigger("ActPrior"); break;
            case Op::MoveDown: Trigger("ActNext"); break;
            case Op::Delete: Trigger("ActRowDel"); break;
            }
            EXPECT_EQ(Order(ds), QString::fromLatin1(c.order));
            EXPECT_EQ(ds.isEmpty() ? QString() : ds.fieldByName(QStringLiteral("FName")).asString(),
                      QString::fromLatin1(c.current));
            // Whatever the step, the insert step is left at 1.
            EXPECT_EQ(bill->FEntryInsertStep, 1);
            // None of these steps may raise a box.
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
        }
    }
}

TEST_F(BillLines, NewLinesTakeTheNextEntryKeyThatNoRenumberingChanges)
{
    vk::DataSet &ds = Lines(QStringLiteral("Cdss"), {QStringLiteral("a"), QStringLiteral("b")});
    // Entry keys are now handed out from 7 on, so n gets 7 and m gets 8.
    ds.tag = 7;
    ds.setRecNo(1);
    Trigger("ActInsert");
    NewLine(ds, "n");
    ds.last();
    ds.append();
    NewLine(ds, "m");
    Trigger("ActPrior");
    EXPECT_EQ(Order(ds), QStringLiteral("n:1 a:2 m:3 b:4"));
    QStringList keys;
    for (ds.first(); !ds.eof(); ds.next())
        keys << ds.fieldByName(QStringLiteral("FKEntryID")).asString();
    EXPECT_EQ(keys.join(QLatin1Char(' ')), QStringLiteral("7 0 8 1"));
    EXPECT_EQ(ds.tag, 9);
}

TEST_F(BillLines, ANewLineFindsItsNumberFieldsAgainWhenTheLinesAreOpenedAnew)
{
    vk::DataSet &ds = Lines(QStringLiteral("Cdss"), {QStringLiteral("a"), QStringLiteral("b")});
    ds.last();
    ds.append();
    NewLine(ds, "n");
    ASSERT_EQ(Order(ds), QStringLiteral("a:1 b:2 n:3"));
    // The same dataset with other fields: the numbers stand elsewhere, the entry key is gone.
    ds.createDataSet({{QStringLiteral("FName"), vk::FieldType::String, 20},
                      {QStringLiteral("FQty"), vk::FieldType::Float},
                      {QStringLiteral("MASVKI"), vk::FieldType::String, 38},
                      {QStringLiteral("FEntryID"), vk::FieldType::Integer},
                      {QStringLiteral("VKI"), vk::FieldType::String, 38}});
    ds.appendRecord({QStringLiteral("x"), 1.0, QStringLiteral("{M1}"), 1, QStringLiteral("{L-x}")});
    ds.setIndexFieldNames(QStringLiteral("MASVKI;FEntryID"));
    ds.last();
    ds.append();
    NewLine(ds, "y");
    EXPECT_EQ(Order(ds), QStringLiteral("x:1 y:2"));
    // In this layout FQty stands where the entry key stood before, and it stays empty.
    EXPECT_TRUE(ds.fieldByName(QStringLiteral("FQty")).isNull()) << "the number went into its own field";
    EXPECT_EQ(ds.tag, 3) << "no entry key was handed out";
    // Opened again with the entry key: the key missing before is found and written.
    ds.createDataSet({{QStringLiteral("FName"), vk::FieldType::String, 20},
                      {QStringLiteral("FKEntryID"), vk::FieldType::Integer},
                      {QStringLiteral("MASVKI"), vk::FieldType::String, 38},
                      {QStringLiteral("FEntryID"), vk::FieldType::Integer},
                      {QStringLiteral("VKI"), vk::FieldType::String, 38}});
    ds.appendRecord({QStringLiteral("x"), 0, QStringLiteral("{M1}"), 1, QStringLiteral("{L-x}")});
    ds.setIndexFieldNames(QStringLiteral("MASVKI;FEntryID"));
    ds.last();
    ds.append();
    NewLine(ds, "z");
    EXPECT_EQ(Order(ds), QStringLiteral("x:1 z:2"));
    EXPECT_EQ(ds.fieldByName(QStringLiteral("FKEntryID")).asInteger(), 3);
    EXPECT_EQ(ds.tag, 4);
}

TEST_F(BillLines, LinesUnderAnotherMasterLineKeepTheirNumbers)
{
    vk::DataSet &head = Lines(QStringLiteral("Cdss"), {QStringLiteral("a"), QStringLiteral("b")});
    // The sub grid starts empty; its lines follow the current head line.
    vk::DataSet &sub = Lines(QStringLiteral("Cdss2"), {}, &head);
    // Two lines under each of the two master lines.
    for (const char *master : {"{L-Cdss-a}", "{L-Cdss-b}"})
        for (int i = 1; i <= 2; ++i)
            sub.appendRecord({QStringLiteral("{S-%1-%2}").arg(QString::fromLatin1(master)).arg(i),
                              QString::fromLatin1(master), i, i,
                              QStringLiteral("%1%2").arg(QLatin1Char(master[8])).arg(i), 1.0, vk::Variant::null(),
                              vk::Variant::null()});
    sub.setIndexFieldNames(QStringLiteral("MASVKI;FEntryID"));
    sub.setMasterFields(QStringLiteral("VKI"));
    // With head on b, sub shows b's two lines only.
    head.setRecNo(2);
    ASSERT_EQ(Order(sub), QStringLiteral("b1:1 b2:2"));
    sub.setRecNo(1);
    // Inserting renumbers b's lines only; a's keep 1 and 2.
    Trigger("ActInsert");
    NewLine(sub, "bn");
    EXPECT_EQ(Order(sub), QStringLiteral("bn:1 b1:2 b2:3"));
    head.setRecNo(1);
    EXPECT_EQ(Order(sub), QStringLiteral("a1:1 a2:2"));
}

TEST_F(BillLines, DeleteDoesNothingInChangeModeOrInAGridThatKeepsItsLines)
{
    vk::DataSet &ds = Lines(QStringLiteral("Cdss2"), {QStringLiteral("a"), QStringLiteral("b")});
    // In change mode neither the action nor the grid's own key deletes a line.
    bill->setWindowTitle(QStringLiteral(u"变更"));
    Trigger("ActRowDel");
    EXPECT_EQ(ds.recordCount(), 2);
    QTest::keyClick(bill->FCdss2, Qt::Key_Delete, Qt::ControlModifier); // nor the grid's own key
    EXPECT_EQ(ds.recordCount(), 2);
    bill->setWindowTitle(QStringLiteral(u"修改"));
    // A grid named in FNoDeleteGrids keeps its lines in edit mode too.
    bill->Built().FNoDeleteGrids = QStringLiteral("FCdss2/");
    Trigger("ActRowDel");
    EXPECT_EQ(ds.recordCount(), 2);
    QTest::keyClick(bill->FCdss2, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(ds.recordCount(), 2);
    bill->Built().FNoDeleteGrids.clear();
    QTest::keyClick(bill->FCdss2, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Order(ds), QStringLiteral("b:1"));
}
