// "自动填充" on a hand-made bill window: spreading a total over a line's rows,
// a column's script run again on every row, and the panel cut over grids with
// a server stand-in answering the board query.
#include "BillLinesFixture.h"

#include "bills/PanelCut.h"
#include "grid/GridColumns.h"

#include <QLabel>

#include <future>

namespace {

// Answers the stored board query with its board rows.
class BoardProxy : public LinesProxy {
public:
    // Boards returned for every data query; `queries` counts those calls.
    vk::DataSet boards;
    int queries = 0;
    // Any SQL mentioning sysQuery gets the query text "SELECT boards", so the stored board query
    // resolves. Every other scalar query goes to LinesProxy.
    vk::Variant GetVar(const QString &sql) override
    {
        return sql.contains(QStringLiteral("sysQuery")) ? vk::Variant(QStringLiteral("SELECT boards"))
                                                        : LinesProxy::GetVar(sql);
    }
    // Returns the serialized `boards` whatever the SQL text is, and counts the call.
    vk::Variant OpenData(const QString &) override
    {
        ++queries;
        return vk::Variant::fromBytes(boards.data());
    }
};

class AutoFill : public BillLines {
protected:
    void SetUp() override
    {
        BillLines::SetUp();
        // Routes the bill's server calls to `boards`, so board queries can be counted and
        // answered.
        bill->Proxy = &boards;
        bill->Panel4->hide(); // as on a shown window: the working panel appears only for a run
    }

    // Puts the script in the action's tool tip and makes the action visible before triggering it,
    // as a toolbar press would.
    void Press(const QString &hint)
    {
        QAction *a = bill->Action(QStringLiteral("ActAutoFill"));
        a->setToolTip(hint);
        a->setVisible(true);
        a->trigger();
    }

    // Nothing of the run is left: not busy, no data lock, the working panel gone.
    void ExpectReleased()
    {
        // False means nothing was busy and this probe became busy, so EndBusy undoes the probe.
        EXPECT_FALSE(bill->TryBeginBusy());
        bill->EndBusy();
        // The lock is tried from another thread so that only a real holder left by the run can
        // block it. The 10-second wait turns a hang into a failure.
        auto other = std::async(std::launch::async, [this] {
            auto lock = bill->DataLock();
            return lock.owns_lock();
        });
        ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the data lock is held";
        EXPECT_TRUE(other.get());
        // isVisibleTo checks the panel relative to the bill, so the check works even though the
        // bill window is never shown.
        EXPECT_FALSE(bill->Panel4->isVisibleTo(bill.get()));
    }

    // Collects one field over the rows the dataset currently exposes, leaving the cursor at the
    // end.
    static QList<double> Column(vk::DataSet &ds, const char *field)
    {
        QList<double> out;
        for (ds.first(); !ds.eof(); ds.next())
            out << ds.fieldByName(QString::fromLatin1(field)).asFloat();
        return out;
    }

    BoardProxy boards;
};

// Lines of FCdss with CutRow/CutAllQty/XQty, and their rows in FCdss2 linked by MASVKI.
struct CutData {
    // Both datasets belong to the bill.
    vk::DataSet *lines, *rows;
};

// Builds one line L1 carrying CutRow, CutAllQty = total and XQty = portion, plus `existingRows`
// rows of FQty 7 linked to L1. The rows follow the lines through MASVKI = VKI, and both grids get
// field columns so the script can name them.
CutData MakeCutData(TFBILL &bill, int cutRow, double total, double portion, int existingRows)
{
    vk::DataSet &lines = *bill.DetailDataSet(QStringLiteral("Cdss"));
    lines.createDataSet({{QStringLiteral("VKI"), vk::FieldType::String, 38},
                         {QStringLiteral("CutRow"), vk::FieldType::Integer},
                         {QStringLiteral("CutAllQty"), vk::FieldType::Float},
                         {QStringLiteral("XQty"), vk::FieldType::Float},
                         {QStringLiteral("FNote"), vk::FieldType::String, 20}});
    lines.appendRecord({QStringLiteral("L1"), cutRow, total, portion, vk::Variant::null()});
    vk::DataSet &rows = *bill.DetailDataSet(QStringLiteral("Cdss2"));
    rows.createDataSet({{QStringLiteral("VKI"), vk::FieldType::String, 38},
                        {QStringLiteral("MASVKI"), vk::FieldType::String, 38},
                        {QStringLiteral("FQty"), vk::FieldType::Float}});
    for (int i = 0; i < existingRows; ++i)
        rows.appendRecord({QStringLiteral("R%1").arg(i), QStringLiteral("L1"), 7.0});
    rows.setIndexFieldNames(QStringLiteral("MASVKI"));
    rows.setMasterFields(QStringLiteral("VKI"));
    rows.setMasterSource(&lines);
    for (auto [grid, ds] : {std::pair{bill.FCdss, &lines}, std::pair{bill.FCdss2, &rows}}) {
        grid->setDataSet(ds);
        grid->addFieldColumns();
    }
    // Leaves L1 as the current line, the one the script acts on.
    lines.first();
    return {&lines, &rows};
}

} // namespace

TEST_F(AutoFill, OnAutoCutSpreadsTheTotalOverTheLinesRows)
{
    const QString hint = QStringLiteral("OnAutoCut(SDataSet:FCdss,ToDataSet:FCdss2,ToField:FQty,CutRow:CutRow,"
                                        "CutAllQty:CutAllQty,XQty:XQty,);");
    // With a portion of 100, each row takes at most 100 of what remains. For example, 250 over 3
    // rows gives 100, 100, 50; a fourth row gets 0; 500 over 2 rows writes only 200.
    struct Case {
        const char *what;
        int cutRow;
        double total;
        int existing;
        QList<double> rows;
    } cases[] = {
        {"three rows of at most 100 for 250", 3, 250, 0, {100, 100, 50}},
        {"a fourth row gets 0", 4, 250, 0, {100, 100, 50, 0}},
        {"two rows; a third existing row goes", 2, 250, 3, {100, 100}},
        {"existing rows are written over", 3, 250, 2, {100, 100, 50}},
        {"CutRow 0 deletes every row of the line", 0, 250, 3, {}},
        {"a negative CutRow too", -1, 250, 2, {}},
        {"more than the rows hold: the excess stays unassigned", 2, 500, 0, {100, 100}},
    };
    for (const Case &c : cases) {
        // A fresh bill per case, so no data, lock or busy state carries over; the fixture's SetUp
        // steps are repeated by hand.
        bill = std::make_unique<TFBILL>();
        bill->Proxy = &boards;
        bill->Panel4->hide();
        bill->setWindowTitle(QStringLiteral(u"修改"));
        CutData d = MakeCutData(*bill, c.cutRow, c.total, 100, c.existing);
        // The second run must give the same rows: it must neither append to nor keep rows from the
        // first run.
        for (int run = 0; run < 2; ++run) { // a rerun gives the same rows
            Press(hint);
            d.lines->first();
            EXPECT_EQ(Column(*d.rows, "FQty"), c.rows) << c.what << " run " << run;
        }
        ExpectReleased();
        // The source is linked as before.
        EXPECT_EQ(d.rows->masterSource(), d.lines);
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

TEST_F(AutoFill, OnReComputRunsTheColumnsScriptOnEveryRowAndNamesAMissingColumn)
{
    // Three lines, all with CutRow 1; only L3 starts with a note, "kept".
    CutData d = MakeCutData(*bill, 1, 1, 1, 0);
    d.lines->appendRecord({QStringLiteral("L2"), 1, 1.0, 1.0, vk::Variant::null()});
    d.lines->appendRecord({QStringLiteral("L3"), 1, 1.0, 1.0, QStringLiteral("kept")});
    const int column = bill->FCdss->columns().indexOfField(QStringLiteral("CutRow"));
    vk::GridColumn c = bill->FCdss->columns().at(column);
    // Gives the CutRow column a script that writes "again" into FNote; the binding below lets the
    // column update handler run it.
    c.script = QStringLiteral("GetStringtoField(ToField:FNote,GetString:again,);");
    bill->FCdss->columns().set(column, c);
    bill->BindDetailHandler(*bill->FCdss, QStringLiteral("CutRow"), QStringLiteral("ColumnUpdateData"));

    Press(QStringLiteral("OnReComput(DataSet:Cdss,ReComputField:CutRow,);"));
    QStringList notes;
    for (d.lines->first(); !d.lines->eof(); d.lines->next())
        notes << d.lines->fieldByName(QStringLiteral("FNote")).asString();
    EXPECT_EQ(notes, (QStringList{QStringLiteral("again"), QStringLiteral("again"), QStringLiteral("kept")}));
    EXPECT_TRUE(boxes.isEmpty());
    ExpectReleased();

    // A field the dataset lacks produces one box naming it, and the run still releases everything.
    Press(QStringLiteral("OnReComput(DataSet:Cdss,ReComputField:Nothing,);"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.front().contains(QStringLiteral("Nothing")));
    ExpectReleased();
}

// Three refusals: a 浏览 title stops the whole hint, a disabled ActSave stops the cut before any
// board query, and a window already busy is skipped.
TEST_F(AutoFill, OnlyASavableBillIsFilledAndPanelsOnlyWhileEntering)
{
    CutData d = MakeCutData(*bill, 3, 250, 100, 0);
    const QString hint = QStringLiteral("OnAutoPCBKL(SDataSet:FCdss,);OnAutoCut(SDataSet:FCdss,ToDataSet:FCdss2,"
                                        "ToField:FQty,CutRow:CutRow,CutAllQty:CutAllQty,XQty:XQty,);");
    bill->setWindowTitle(QStringLiteral(u"浏览"));
    Press(hint);
    EXPECT_EQ(d.rows->recordCount(), 0); // the panel cut stops the whole hint outside 添加/修改
    bill->setWindowTitle(QStringLiteral(u"修改"));
    bill->Action(QStringLiteral("ActSave"))->setEnabled(false);
    Press(QStringLiteral("OnAutoCut(SDataSet:FCdss,ToDataSet:FCdss2,ToField:FQty,CutRow:CutRow,CutAllQty:CutAllQty,"
                         "XQty:XQty,);"));
    EXPECT_EQ(d.rows->recordCount(), 0);
    EXPECT_EQ(boards.queries, 0);
    // A window busy with another action is left alone, and stays busy for that action.
    bill->Action(QStringLiteral("ActSave"))->setEnabled(true);
    // False: this call made the window busy, standing in for another action in progress.
    ASSERT_FALSE(bill->TryBeginBusy());
    Press(QStringLiteral("OnAutoCut(SDataSet:FCdss,ToDataSet:FCdss2,ToField:FQty,CutRow:CutRow,CutAllQty:CutAllQty,"
                         "XQty:XQty,);"));
    EXPECT_EQ(d.rows->recordCount(), 0);
    EXPECT_TRUE(bill->TryBeginBusy());
    bill->EndBusy();
    ExpectReleased();
}

namespace {

// Panel lines in FCdss (linked to the header by MASVKI), the issue grid FCdss3.
void MakePanelData(TFBILL &bill, vk::DataSet &boards)
{
    // Header H carries ISBFW 150 and ISBLW 250, which the hint maps by name.
    vk::DataSet &head = bill.Cds1();
    head.createDataSet({{QStringLiteral("VKI"), vk::FieldType::String, 38},
                        {QStringLiteral("ISBFW"), vk::FieldType::Float},
                        {QStringLiteral("ISBLW"), vk::FieldType::Float}});
    head.appendRecord({QStringLiteral("H"), 150.0, 250.0});
    vk::DataSet &lines = *bill.DetailDataSet(QStringLiteral("Cdss"));
    lines.createDataSet({{QStringLiteral("VKI"), vk::FieldType::String, 38},
                         {QStringLiteral("MASVKI"), vk::FieldType::String, 38},
                         {QStringLiteral("FItem"), vk::FieldType::String, 20},
                         {QStringLiteral("FLong"), vk::FieldType::Float},
                         {QStringLiteral("FWidth"), vk::FieldType::Float},
                         {QStringLiteral("FQty"), vk::FieldType::Integer},
                         {QStringLiteral("FCutQty"), vk::FieldType::Integer},
                         {QStringLiteral("FCost"), vk::FieldType::Float},
                         {QStringLiteral("FOwnQty"), vk::FieldType::Integer},
                         {QStringLiteral("FOwnPrice"), vk::FieldType::Float}});
    // L1 (300x200, quantity 5) starts with a cut quantity of 9 and a cost of 9, which the run must
    // overwrite.
    lines.appendRecord(
        {QStringLiteral("L1"), QStringLiteral("H"), QStringLiteral("B1"), 300.0, 200.0, 5, 9, 9.0, 0, 0.0});
    // L2 has a zero dimension and is expected to raise exactly one box.
    lines.appendRecord(
        {QStringLiteral("L2"), QStringLiteral("H"), QStringLiteral("B2"), 0.0, 200.0, 5, 0, 0.0, 0, 0.0});
    // L3 needs no panels but holds 2 of its own boards at 12 each, which come back as 2 worth 24.
    lines.appendRecord(
        {QStringLiteral("L3"), QStringLiteral("H"), QStringLiteral("B3"), 900.0, 400.0, 0, 0, 0.0, 2, 12.0});
    lines.setIndexFieldNames(QStringLiteral("MASVKI"));
    lines.setMasterFields(QStringLiteral("VKI"));
    lines.setMasterSource(&head);
    vk::DataSet &issue = *bill.DetailDataSet(QStringLiteral("Cdss3"));
    issue.createDataSet({{QStringLiteral("MASVKI"), vk::FieldType::String, 38},
                         {QStringLiteral("FItem"), vk::FieldType::String, 20},
                         {QStringLiteral("FLong"), vk::FieldType::Float},
                         {QStringLiteral("FWidth"), vk::FieldType::Float},
                         {QStringLiteral("FStor"), vk::FieldType::String, 40},
                         {QStringLiteral("FQty"), vk::FieldType::Integer},
                         {QStringLiteral("FAmount"), vk::FieldType::Float}});
    // An existing issue row that the run must remove.
    issue.appendRecord({QStringLiteral("H"), QStringLiteral("OLD"), 1.0, 1.0, QStringLiteral("x"), 1, 1.0});
    issue.setMasterFields(QStringLiteral("MASVKI"));
    for (auto [grid, ds] : {std::pair{bill.FCdss, &lines}, std::pair{bill.FCdss3, &issue}}) {
        grid->setDataSet(ds);
        grid->addFieldColumns();
    }
    boards.createDataSet({{QStringLiteral("FItem"), vk::FieldType::String, 20},
                          {QStringLiteral("FLong"), vk::FieldType::Float},
                          {QStringLiteral("FWidth"), vk::FieldType::Float},
                          {QStringLiteral("FQty"), vk::FieldType::Integer},
                          {QStringLiteral("FPrice"), vk::FieldType::Float},
                          {QStringLiteral("FStor"), vk::FieldType::String, 40}});
    // Two board kinds of 1000x500, 3 of each at 500, in stores S1 and S2.
    boards.appendRecord({QStringLiteral("B1"), 1000.0, 500.0, 3, 500.0, QStringLiteral("S1")});
    boards.appendRecord({QStringLiteral("B2"), 1000.0, 500.0, 3, 500.0, QStringLiteral("S2")});
}

// Maps each role the panel cut reads or writes to a field of the lines, the issue grid, the board
// query or the header.
const QString PanelHint = QStringLiteral(
    "OnAutoPCBKL(SDataSet:FCdss,ToDataSet:FCdss3,SBLQUERY:Q1,SLong:FLong,SWidth:FWidth,SPNLQty:FQty,XYQty:FCutQty,"
    "TBLPNLCost:FCost,LBLPNLQty:FOwnQty,KPNLPrice:FOwnPrice,SIndexField:FItem,SIndexDescField:,SKeyBL:FItem,"
    "LKeyBL:FItem,BKeyBL:FItem,LLong:FLong,LWidth:FWidth,LLQty:FQty,LPRICE:FPrice,LStor:FStor,BLong:FLong,"
    "BWidth:FWidth,BStor:FStor,BLQty:FQty,BPRICE:FAmount,ISBFW:ISBFW,ISBLW:ISBLW,);");

} // namespace

TEST_F(AutoFill, OnAutoPCBKLCutsTheLinesAndListsTheBoardsTakenAndComingBack)
{
    MakePanelData(*bill, boards.boards);
    vk::DataSet &lines = *bill->DetailDataSet(QStringLiteral("Cdss"));
    vk::DataSet &issue = *bill->DetailDataSet(QStringLiteral("Cdss3"));
    // u is the price per square unit of a board: 500 / (1000 × 500) = 0.001. Five 300x200 panels
    // cost 5 × 60000 × u = 300.
    const double u = 500.0 / 500000;
    for (int run = 0; run < 2; ++run) {
        boxes.clear();
        Press(PanelHint);
        // Each run queries the boards exactly once.
        ASSERT_EQ(boards.queries, run + 1);
        // All lines are seen, though they follow the header.
        ASSERT_EQ(lines.masterSource(), &bill->Cds1());
        ASSERT_TRUE(lines.locate(QStringLiteral("VKI"), QStringLiteral("L1")));
        EXPECT_EQ(lines.fieldByName(QStringLiteral("FCutQty")).asInteger(), 5);
        EXPECT_NEAR(lines.fieldByName(QStringLiteral("FCost")).asFloat(), 5 * u * 60000 + u * 120000, 1e-9);
        ASSERT_TRUE(lines.locate(QStringLiteral("VKI"), QStringLiteral("L2")));
        EXPECT_EQ(lines.fieldByName(QStringLiteral("FCutQty")).asInteger(), 0);
        // The panel line of width 0 is told once.
        ASSERT_EQ(boxes.size(), 1) << run;
        EXPECT_TRUE(boxes.front().contains(QStringLiteral("1"))) << boxes.front().toStdString();

        // One stock board taken; the old issue line gone; line 3's own two boards come back
        // at their value.
        QStringList got;
        for (issue.first(); !issue.eof(); issue.next())
            got << QStringLiteral("%1 %2x%3 %4 %5 %6")
                       .arg(issue.fieldByName(QStringLiteral("FItem")).asString())
                       .arg(issue.fieldByName(QStringLiteral("FLong")).asFloat())
                       .arg(issue.fieldByName(QStringLiteral("FWidth")).asFloat())
                       .arg(issue.fieldByName(QStringLiteral("FStor")).asString())
                       .arg(issue.fieldByName(QStringLiteral("FQty")).asInteger())
                       .arg(issue.fieldByName(QStringLiteral("FAmount")).asFloat());
        // B1 gives one board taken at -1 and -500. B3 returns L3's 2 boards at 2 × 12 = 24 under
        // panelcut::NoStock.
        EXPECT_EQ(got, (QStringList{QStringLiteral("B1 1000x500 S1 -1 -500"),
                                    QStringLiteral("B3 900x400 ") + panelcut::NoStock + QStringLiteral(" 2 24")}))
            << got.join('\n').toStdString();
        ExpectReleased();
    }
    // After both runs, the original index is back and the temporary Stor_1 index is gone.
    EXPECT_EQ(lines.indexFieldNames(), QStringLiteral("MASVKI"));
    EXPECT_TRUE(std::none_of(lines.indexDefs().begin(), lines.indexDefs().end(),
                             [](const vk::IndexDef &d) { return d.name == QLatin1String("Stor_1"); }));
}

TEST_F(AutoFill, AMissingGridStopsTheHintWithTheErrorAndReleasesAll)
{
    MakePanelData(*bill, boards.boards);
    QString hint = PanelHint;
    // Points the issue grid at a grid name that does not exist.
    hint.replace(QStringLiteral("ToDataSet:FCdss3"), QStringLiteral("ToDataSet:FCdssX"));
    // The OnReComput after the failing step belongs to the same hint; only one box appears, naming
    // the missing grid.
    Press(hint + QStringLiteral("OnReComput(DataSet:Cdss,ReComputField:FQty,);"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.front().contains(QStringLiteral("FCdssX")));
    ExpectReleased();
}
