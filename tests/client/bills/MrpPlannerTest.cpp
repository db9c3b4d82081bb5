// The material requirement run as a planner meets it: bills of material as a
// company keeps them (loops, zero and decimal quantities, deep chains, shared
// and missing parts, stock above the need, a task without lines), a task
// deleted after its run or while its plan is open, two planners on one task,
// and quantities typed into the results any way. Each runs through the
// widgets; the database is read afterwards.
#include "BillSaveFixture.h"

#include "mrp/MrpTree.h"
#include "mrp/UMrp.h"
#include "grid/DataGrid.h"
#include "support/ActiveWindow.h"

#include <QLineEdit>
#include <QTest>

#include <deque>

namespace {

class MrpPlanner : public BillListServer {
protected:
    void SetUp() override
    {
        BillListServer::SetUp();
        watch.reset();
        watch = std::make_unique<vk::ScopedModalHook>([this](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            if (r.box) {
                boxes.push_back(r.box->text);
                return r.box->buttons == vk::MsgButtons::YesNo ? vk::ModalResult::Yes : vk::ModalResult::Ok;
            }
            if (auto *mrp = qobject_cast<TFMRP *>(r.form)) {
                ++mrpRuns;
                if (!onMrp.empty()) {
                    // Taken off first: the steps may open another desktop's MRP window.
                    const auto steps = onMrp.front();
                    onMrp.pop_front();
                    steps(*mrp);
                }
                return mrp->modalResult();
            }
            if (auto *bill = qobject_cast<TFBILL *>(r.form)) {
                // A copy: the steps may open another task, which sets its own.
                if (const auto steps = onTask)
                    steps(*bill);
                return bill->modalResult();
            }
            if (r.form && r.form->objectName() == QLatin1String("FDialog"))
                return vk::ModalResult::Ok;
            return vk::ModalResult::Cancel;
        });
    }

    // A made item (MADETYPE 2) or a bought one, rounded to two digits.
    static QString ItemSql(const QString &number, bool made)
    {
        return QStringLiteral("INSERT INTO Item (VKI, FNumber, FName, MADETYPE, Roundint, QJMOD, PHSPROTIME, "
                              "PRODCYCLE) VALUES (NEWID(), '") +
               number + QStringLiteral("', N'") + number + QStringLiteral("', ") + (made ? "2" : "1") +
               QStringLiteral(", 2, 9, 1, 2)\n");
    }
    // The bill of material of `parent`: its parts and their quantities.
    static QString BomSql(const QString &parent, const std::vector<std::pair<QString, QString>> &parts)
    {
        const QString key = NewKey();
        QString sql = QStringLiteral("INSERT INTO Bom (VKI, FBillNo, FDate, FItem, FStatus) VALUES ('") + key +
                      QStringLiteral("', 'BOM") + parent + QStringLiteral("', GETDATE(), '") + parent +
                      QStringLiteral("', 1)\n");
        int entry = 0;
        for (const auto &[item, qty] : parts)
            sql += QStringLiteral("INSERT INTO BomEntry (VKI, MASVKI, FEntryID, FItem, FQty) VALUES (NEWID(), '") +
                   key + QStringLiteral("', ") + QString::number(++entry) + QStringLiteral(", '") + item +
                   QStringLiteral("', ") + qty + QStringLiteral(")\n");
        return sql;
    }
    // An audited task (its MRP run is offered) with its lines.
    static QString TaskSql(const QString &key, const QString &no, const std::vector<std::pair<QString, QString>> &lines)
    {
        QString sql = QStringLiteral("INSERT INTO PPTask (VKI, FBillNo, FDate, FStock, FStatus, FUser) VALUES ('") +
                      key + QStringLiteral("', '") + no + QStringLiteral("', GETDATE(), 'W01', 1, N'系统管理员')\n");
        int entry = 0;
        for (const auto &[item, qty] : lines)
            sql += QStringLiteral("INSERT INTO PPTaskEntry (VKI, MASVKI, FEntryID, FItem, FQty) VALUES (NEWID(), '") +
                   key + QStringLiteral("', ") + QString::number(++entry) + QStringLiteral(", '") + item +
                   QStringLiteral("', ") + qty + QStringLiteral(")\n");
        return sql;
    }

    // The task as a user opens it: 生产任务单 from the main window, the task's row, "修改"; the
    // steps run while its bill window is open.
    void WithTask(Desktop &d, const QString &key, const std::function<void(TFBILL &)> &steps,
                  const std::function<void()> &beforeOpen = {})
    {
        TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
        main.show();
        TFChild *tasks = List(main, QStringLiteral(u"Zelvo0602 生产任务单;标准单据"));
        ASSERT_NE(tasks, nullptr);
        ASSERT_TRUE(Select(*tasks, key)) << key.toStdString();
        int opened = 0;
        onTask = [&](TFBILL &bill) {
            ++opened;
            bill.show();
            steps(bill);
        };
        if (beforeOpen)
            beforeOpen();
        QTest::mouseClick(ListButton(*tasks, QStringLiteral(u"修改")), Qt::LeftButton);
        onTask = {};
        EXPECT_EQ(opened, 1);
    }
    static QToolButton *Button(QToolBar *bar, QAction *action)
    {
        return qobject_cast<QToolButton *>(bar->widgetForAction(action));
    }
    static void ClickRun(TFBILL &bill)
    {
        QAction *run = bill.Action(QStringLiteral("ActMrp"));
        ASSERT_TRUE(run->isVisible());
        QTest::mouseClick(Button(bill.ToolBar1, run), Qt::LeftButton);
    }
    // The header's stock mode chosen, "转入".
    static void Transfer(TFMRP &mrp, int stockMode)
    {
        mrp.Cds1().fieldByName(QStringLiteral("KStorMode")).setValue(vk::Variant(stockMode));
        QTest::mouseClick(Button(mrp.ToolBar1, mrp.ActExpot), Qt::LeftButton);
    }
    static void Save(TFMRP &mrp) { QTest::mouseClick(Button(mrp.ToolBar1, mrp.ActSave), Qt::LeftButton); }
    // The task's run as a planner does it alone: "运行MRP", "转入" without stock, "保存".
    void PlanAlone(Desktop &d, const QString &task)
    {
        onMrp.push_back([](TFMRP &mrp) {
            Transfer(mrp, 2);
            Save(mrp);
        });
        WithTask(d, task, [](TFBILL &bill) { ClickRun(bill); });
    }

    qint64 Saved() const { return std::count(boxes.begin(), boxes.end(), QStringLiteral(u"保存成功！")); }
    std::string Told() const { return QStringList(boxes.begin(), boxes.end()).join(QLatin1Char('|')).toStdString(); }
    qint64 Plans(const QString &task)
    {
        return Count(QStringLiteral("select count(*) from MRPPlan where VKI='") + task + "'");
    }
    qint64 Entries(const QString &task)
    {
        return Count(QStringLiteral("select count(*) from MRPPlanEntry where MASVKI='") + task + "'");
    }
    qint64 Results(const QString &task)
    {
        return Count(QStringLiteral("select count(*) from MRPPlanResult where MASVKI='") + task + "'");
    }
    // Each result item of the task with its planned total, as the database gives them ("I|QTY").
    QStringList Planned(const QString &task)
    {
        return Rows(QStringLiteral("select SUBVKI, SUM(QTY) from MRPPlanResult where MASVKI='") + task +
                    QStringLiteral("' group by SUBVKI order by SUBVKI"));
    }

    const QString ChangedMeanwhile = QStringLiteral(u"本单据已被其他用户修改,请重新查看!");
    std::deque<std::function<void(TFMRP &)>> onMrp;
    std::function<void(TFBILL &)> onTask;
    int mrpRuns = 0;
};

// One task per case, each over its own items; run, "转入", "保存", then the database.
TEST_F(MrpPlanner, BillsOfMaterialAsACompanyKeepsThem)
{
    struct Case {
        const char *name;
        QString setup;                                  // items and bills of material
        std::vector<std::pair<QString, QString>> lines; // the task's lines
        int stockMode;                                  // 1: stock counted, 2: not
        QString loops;                                  // the item the user is told loops; empty: none
        QStringList planned;                            // the results per item; empty with `loops`
        qint64 entries;                                 // requirement rows saved
        // The lines go after the list shows the task (its list joins them, so a task without
        // lines is met only so).
        bool linesGone = false;
    };
    const QString noLines = QStringLiteral(u"单据明细记录为0,不能保存!");
    auto made = [](std::initializer_list<const char *> items, bool isMade = true) {
        QString sql;
        for (const char *i : items)
            sql += ItemSql(QString::fromLatin1(i), isMade);
        return sql;
    };
    std::vector<Case> cases = {
        {"an item that is its own part", made({"A1"}) + BomSql("A1", {{"A1", "1"}}), {{"A1", "1"}}, 2, "A1", {}, 0},
        {"a loop through two levels",
         made({"B1", "B2", "B3"}) + BomSql("B1", {{"B2", "1"}}) + BomSql("B2", {{"B3", "1"}}) +
             BomSql("B3", {{"B1", "2"}}),
         {{"B1", "1"}},
         2,
         "B1",
         {},
         0},
        {"a part of quantity 0",
         made({"C1"}) + made({"C2", "C3"}, false) + BomSql("C1", {{"C2", "0"}, {"C3", "2"}}),
         {{"C1", "5"}},
         2,
         {},
         {"C1|5", "C2|0", "C3|10"},
         3},
        {"a part under two parents adds up",
         made({"F1", "F2"}) + made({"F3"}, false) + BomSql("F1", {{"F2", "1"}, {"F3", "2"}}) +
             BomSql("F2", {{"F3", "3"}}),
         {{"F1", "2"}},
         2,
         {},
         {"F1|2", "F2|2", "F3|10"},
         4},
        {"a part whose item is gone",
         made({"G1"}) + made({"G2"}, false) + BomSql("G1", {{"G2", "1"}, {"GGONE", "3"}}),
         {{"G1", "4"}},
         2,
         {},
         {"G1|4", "G2|4", "GGONE|12"},
         3},
        {"decimal quantities sum exactly",
         made({"D1", "D3"}) + made({"D2", "D4"}, false) +
             BomSql("D1", {{"D2", "0.1"}, {"D3", "0.2"}, {"D4", "0.123456789"}}) + BomSql("D3", {{"D2", "1"}}),
         {{"D1", "1"}},
         2,
         {},
         {"D1|1", "D2|0.3", "D3|0.2", "D4|0.12"},
         5},
        {"stock above the need",
         made({"H1"}) + made({"H2"}, false) + BomSql("H1", {{"H2", "3"}}) +
             "INSERT INTO ICInventory (VKI, FStock, FMaterialID, FBatchNo, FQty) VALUES (NEWID(), 'W01', 'H2', "
             "'H', 100)\n",
         {{"H1", "2"}},
         1,
         {},
         {"H1|2", "H2|0"},
         2},
        {"a task without lines", made({"K1"}), {{"K1", "1"}}, 2, {}, {}, 0, true},
        // 3 × (0.1 + 0.2 + 0.7 + 0.35) by hand: 0.3 + 0.6 + 2.1 + 1.05 = 4.05.
        {"a part under many parents sums to the last decimal",
         made({"N1", "N2", "N3", "N4", "N5"}) + made({"N6"}, false) +
             BomSql("N1", {{"N2", "1"}, {"N3", "1"}, {"N4", "1"}, {"N5", "1"}}) + BomSql("N2", {{"N6", "0.1"}}) +
             BomSql("N3", {{"N6", "0.2"}}) + BomSql("N4", {{"N6", "0.7"}}) + BomSql("N5", {{"N6", "0.35"}}),
         {{"N1", "3"}},
         2,
         {},
         {"N1|3", "N2|3", "N3|3", "N4|3", "N5|3", "N6|4.05"},
         9},
        {"a made product without a bill of material", made({"P1"}), {{"P1", "7"}}, 2, {}, {"P1|7"}, 1},
    };
    // Twelve levels, each part twice its parent: the last needs 2^11.
    Case deep{"twelve levels", {}, {{"E01", "1"}}, 2, {}, {}, 12};
    for (int level = 1; level <= 12; ++level) {
        const QString item = QStringLiteral("E%1").arg(level, 2, 10, QLatin1Char('0'));
        deep.setup += ItemSql(item, level < 12);
        if (level < 12)
            deep.setup += BomSql(item, {{QStringLiteral("E%1").arg(level + 1, 2, 10, QLatin1Char('0')), "2"}});
        deep.planned << item + QLatin1Char('|') + QString::number(1 << (level - 1));
    }
    cases.push_back(deep);

    std::vector<QString> keys;
    for (const Case &c : cases) {
        keys.push_back(NewKey());
        Sql(QStringLiteral("DEMODATA"),
            c.setup + TaskSql(keys.back(), QStringLiteral("T%1").arg(keys.size()), c.lines));
    }
    Desktop d = NewDesktop();
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        const QString &task = keys[i];
        SCOPED_TRACE(c.name);
        boxes.clear();
        mrpRuns = 0;
        QStringList negative;
        onMrp.push_back([&](TFMRP &mrp) {
            // Twice: the second run replaces the first.
            Transfer(mrp, c.stockMode);
            Transfer(mrp, c.stockMode);
            // No row asks for less than nothing.
            vk::DataSet &rows = *mrp.DetailDataSet(QStringLiteral("Cdss"));
            for (const vk::Bookmark b : rows.allRows())
                if (rows.valueAt(b, rows.fieldByName(QStringLiteral("QTY")).index()).toDouble() < 0)
                    negative << rows.valueAt(b, rows.fieldByName(QStringLiteral("SUBVKI")).index()).toString();
            Save(mrp);
        });
        WithTask(
            d, task, [&](TFBILL &bill) { ClickRun(bill); },
            [&] {
                if (c.linesGone)
                    Sql(QStringLiteral("DEMODATA"),
                        QStringLiteral("DELETE FROM PPTaskEntry WHERE MASVKI='") + task + QLatin1Char('\''));
            });
        onMrp.clear();
        EXPECT_TRUE(negative.isEmpty()) << negative.join(QLatin1Char(',')).toStdString();
        if (!c.loops.isEmpty()) {
            EXPECT_EQ(mrpRuns, 0);
            ASSERT_EQ(boxes.size(), 1u) << Told();
            EXPECT_TRUE(boxes.front().contains(c.loops)) << Told();
            EXPECT_EQ(Plans(task), 0);
            continue;
        }
        EXPECT_EQ(mrpRuns, 1);
        // The plan is saved; the bill's own save after it refuses a task left without lines.
        EXPECT_EQ(Saved(), c.linesGone ? 0 : 1) << Told();
        EXPECT_EQ(std::count(boxes.begin(), boxes.end(), noLines), c.linesGone ? 1 : 0) << Told();
        EXPECT_EQ(Plans(task), 1);
        EXPECT_EQ(Entries(task), c.entries);
        EXPECT_EQ(Planned(task), c.planned);
    }
}

// Run again after the bill of material lost a part and doubled another: the new needs replace the
// old ones, nothing is counted twice, and the lost part needs nothing any more.
TEST_F(MrpPlanner, ARerunAfterThePartsChangedReplacesTheOldNeeds)
{
    const QString task = NewKey();
    Sql(QStringLiteral("DEMODATA"), TaskSql(task, QStringLiteral("TAGAIN"), {{"I0010", "10"}}));
    Desktop d = NewDesktop();
    PlanAlone(d, task);
    const qint64 entries = Entries(task), results = Results(task);
    const QStringList first = Planned(task);
    ASSERT_TRUE(first.contains(QStringLiteral("I0008|40"))) << first.join(QLatin1Char(',')).toStdString();
    ASSERT_TRUE(first.contains(QStringLiteral("I0006|30"))) << first.join(QLatin1Char(',')).toStdString();
    // I0009 loses I0008; I0007 takes 3 of I0006 where it took 1.5.
    Sql(QStringLiteral("DEMODATA"),
        QStringLiteral("DELETE FROM BomEntry WHERE MASVKI='{B0A10000-0000-4000-8000-000000000002}' AND FItem='I0008'\n"
                       "UPDATE BomEntry SET FQty=3 WHERE MASVKI='{B0A10000-0000-4000-8000-000000000013}'"));
    boxes.clear();
    PlanAlone(d, task);
    EXPECT_EQ(Saved(), 1) << Told();
    EXPECT_EQ(Plans(task), 1);
    // The lost part's rows stay, emptied; none is added twice.
    EXPECT_EQ(Entries(task), entries);
    EXPECT_EQ(Results(task), results);
    QStringList second = first;
    second.replace(second.indexOf(QStringLiteral("I0008|40")), QStringLiteral("I0008|0"));
    second.replace(second.indexOf(QStringLiteral("I0006|30")), QStringLiteral("I0006|60"));
    EXPECT_EQ(Planned(task), second);
}

// Deleted from its list after a run, the task takes its plan, requirements and results with it.
TEST_F(MrpPlanner, ATaskDeletedAfterItsRunTakesItsPlanAlong)
{
    const QString task = NewKey();
    Sql(QStringLiteral("DEMODATA"), TaskSql(task, QStringLiteral("TDEL"), {{"I0010", "10"}}));
    Desktop d = NewDesktop();
    onMrp.push_back([&](TFMRP &mrp) {
        Transfer(mrp, 2);
        Save(mrp);
    });
    WithTask(d, task, [&](TFBILL &bill) {
        ClickRun(bill);
        // Unaudited: an audited task is not deleted.
        QTest::mouseClick(Button(bill.ToolBar1, bill.Action(QStringLiteral("ActA"))), Qt::LeftButton);
    });
    ASSERT_EQ(Count(QStringLiteral("select count(*) from PPTask where FStatus=0 and VKI='") + task + "'"), 1) << Told();
    ASSERT_EQ(Plans(task), 1) << Told();
    ASSERT_GT(Entries(task), 0);
    ASSERT_GT(Results(task), 0);

    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *tasks = List(main, QStringLiteral(u"Zelvo0602 生产任务单;标准单据"));
    ASSERT_NE(tasks, nullptr);
    ASSERT_TRUE(Select(*tasks, task));
    boxes.clear();
    Press(*tasks, QStringLiteral(u"删除"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from PPTask where VKI='") + task + "'"), 0) << Told();
    EXPECT_EQ(Plans(task), 0);
    EXPECT_EQ(Entries(task), 0);
    EXPECT_EQ(Results(task), 0);
}

// Two planners with the task open, each in the MRP window at once: both run and save. The database
// holds one plan, the one a run alone gives, not two sets of rows nor a mix of both.
TEST_F(MrpPlanner, TwoPlannersOnOneTaskLeaveOnePlan)
{
    const QString task = NewKey();
    Sql(QStringLiteral("DEMODATA"), TaskSql(task, QStringLiteral("TTWO"), {{"I0010", "10"}, {"I0011", "4"}}));
    Desktop first = NewDesktop();
    Desktop second = NewDesktop();
    // Alone, one run saves this.
    PlanAlone(second, task);
    const qint64 entries = Entries(task), results = Results(task);
    const QStringList planned = Planned(task);
    ASSERT_GT(entries, 0);
    // I0009 (20 of it under I0010) takes one I0005 more: a run alone afterwards plans 20 I0005 more.
    QStringList morePlanned = planned;
    for (QString &row : morePlanned)
        if (row.startsWith(QStringLiteral("I0005|")))
            row = QStringLiteral("I0005|") + QString::number(row.mid(6).toDouble() + 20);

    const struct {
        const char *name;
        bool planBefore; // the plan of the run alone stays in the database
        bool bomChanges; // the bill of material changes after this planner's window opened
    } phases[] = {{"a first plan", false, false},
                  {"a plan saved before", true, false},
                  {"the bill of material changed meanwhile", true, true}};
    for (const auto &phase : phases) {
        SCOPED_TRACE(phase.name);
        if (!phase.planBefore)
            Sql(QStringLiteral("DEMODATA"), QStringLiteral("DELETE FROM MRPPlan\nDELETE FROM MRPPlanEntry\n"
                                                           "DELETE FROM MRPPlanResult"));
        boxes.clear();
        mrpRuns = 0;
        onMrp.push_back([&](TFMRP &mine) {
            if (phase.bomChanges)
                Sql(QStringLiteral("DEMODATA"),
                    QStringLiteral("INSERT INTO BomEntry (VKI, MASVKI, FEntryID, FItem, FQty) VALUES (NEWID(), "
                                   "'{B0A10000-0000-4000-8000-000000000002}', 3, 'I0005', 1)"));
            // The other planner opens, runs and saves while this window is open.
            onMrp.push_back([&](TFMRP &theirs) {
                Transfer(theirs, 2);
                Save(theirs);
            });
            WithTask(second, task, [&](TFBILL &bill) { ClickRun(bill); });
            Transfer(mine, 2);
            Save(mine);
        });
        WithTask(first, task, [&](TFBILL &bill) { ClickRun(bill); });
        EXPECT_EQ(mrpRuns, 2);
        // Where both would add the plan, the later is refused and told in the user's words, not
        // the database's.
        EXPECT_EQ(std::count(boxes.begin(), boxes.end(), ChangedMeanwhile), phase.planBefore ? 0 : 1) << Told();
        EXPECT_EQ(std::count_if(boxes.begin(), boxes.end(),
                                [](const QString &b) { return b.startsWith(QStringLiteral(u"本单据不能修改")); }),
                  0)
            << Told();
        EXPECT_EQ(Plans(task), 1) << Told();
        EXPECT_EQ(Entries(task), entries + (phase.bomChanges ? 1 : 0)) << Told();
        EXPECT_EQ(Results(task), results) << Told();
        EXPECT_EQ(Planned(task), phase.bomChanges ? morePlanned : planned) << Told();
    }
}

// One planner has the task's MRP window open while another desktop unaudits the task and deletes it
// from its list (its plan, when it had one, going with it). The planner's save then leaves no plan
// of a task that is gone, and is told why; the task stays deleted.
TEST_F(MrpPlanner, ATaskDeletedWhileItsPlanIsOpenLeavesNoPlan)
{
    Desktop planner = NewDesktop();
    Desktop other = NewDesktop();
    for (const bool planBefore : {false, true}) {
        SCOPED_TRACE(planBefore ? "a plan saved before" : "a first plan");
        const QString task = NewKey();
        Sql(QStringLiteral("DEMODATA"),
            TaskSql(task, planBefore ? QStringLiteral("TGONE2") : QStringLiteral("TGONE1"), {{"I0010", "10"}}));
        if (planBefore) {
            PlanAlone(planner, task);
            ASSERT_EQ(Plans(task), 1) << Told();
        }
        boxes.clear();
        onMrp.push_back([&](TFMRP &mrp) {
            Sql(QStringLiteral("DEMODATA"), QStringLiteral("UPDATE PPTask SET FStatus=0 WHERE VKI='") + task + "'");
            TFMain main(QStringLiteral(u"演示公司"), ShellLink{other.proxy, other.tcp.get()});
            main.show();
            TFChild *tasks = List(main, QStringLiteral(u"Zelvo0602 生产任务单;标准单据"));
            ASSERT_NE(tasks, nullptr);
            ASSERT_TRUE(Select(*tasks, task));
            Press(*tasks, QStringLiteral(u"删除"));
            ASSERT_EQ(Count(QStringLiteral("select count(*) from PPTask where VKI='") + task + "'"), 0) << Told();
            Transfer(mrp, 2);
            Save(mrp);
        });
        WithTask(planner, task, [&](TFBILL &bill) { ClickRun(bill); });
        EXPECT_EQ(Count(QStringLiteral("select count(*) from PPTask where VKI='") + task + "'"), 0) << Told();
        EXPECT_EQ(Plans(task), 0) << Told();
        EXPECT_EQ(Entries(task), 0) << Told();
        EXPECT_EQ(Results(task), 0) << Told();
        EXPECT_EQ(Saved(), 0) << Told();
        EXPECT_EQ(std::count(boxes.begin(), boxes.end(), ChangedMeanwhile), 1) << Told();
    }
}

// Two buyers with one purchase order of a supplier who sold the items before open pull the planned
// purchases into it with its "运行MRP" and save, one after the other: the order holds each planned
// item once, not twice, and the later buyer is told.
TEST_F(MrpPlanner, TwoBuyersPullThePlanIntoOneOrder)
{
    const QString task = NewKey();
    Sql(QStringLiteral("DEMODATA"), TaskSql(task, QStringLiteral("TPULL"), {{"I0010", "10"}}));
    Desktop first = NewDesktop();
    Desktop second = NewDesktop();
    PlanAlone(first, task);
    const qint64 planned =
        Count(QStringLiteral("select count(distinct SUBVKI) from MRPPlanResult where FTYPE = 1 and QTY > 0"));
    ASSERT_GT(planned, 0);
    const QString order = NewKey();
    Sql(QStringLiteral("DEMODATA"),
        QStringLiteral("INSERT INTO POOrder (VKI, FBillNo, FDate, FSupplier, FStatus, FUser) VALUES ('") + order +
            QStringLiteral("', 'CGPULL', GETDATE(), 'S001', 0, N'系统管理员')\n"
                           "INSERT INTO POOrderEntry (VKI, MASVKI, FEntryID, FItem, FQty) VALUES (NEWID(), '") +
            order + QStringLiteral("', 1, 'I0020', 1)"));
    // The order as a buyer opens it: 采购订单, its row, "修改"; the steps run while it is open.
    auto withOrder = [&](Desktop &d, const std::function<void(TFBILL &)> &steps) {
        TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
        main.show();
        TFChild *orders = List(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
        ASSERT_NE(orders, nullptr);
        ASSERT_TRUE(Select(*orders, order));
        onTask = [&](TFBILL &bill) {
            bill.show();
            steps(bill);
        };
        QTest::mouseClick(ListButton(*orders, QStringLiteral(u"修改")), Qt::LeftButton);
        onTask = {};
    };
    auto pullAndSave = [](TFBILL &bill) {
        QAction *pull = bill.Action(QStringLiteral("ActMRP2"));
        ASSERT_TRUE(pull->isVisible());
        QTest::mouseClick(Button(bill.ToolBar1, pull), Qt::LeftButton);
        QTest::mouseClick(Button(bill.ToolBar1, bill.Action(QStringLiteral("ActSave"))), Qt::LeftButton);
    };
    boxes.clear();
    withOrder(first, [&](TFBILL &mine) {
        QAction *pull = mine.Action(QStringLiteral("ActMRP2"));
        ASSERT_TRUE(pull->isVisible());
        QTest::mouseClick(Button(mine.ToolBar1, pull), Qt::LeftButton);
        // The supplier's last prices fill in as each item comes (its total follows), and no line
        // is posted before the pull has written its quantity.
        EXPECT_TRUE(boxes.empty()) << Told();
        EXPECT_EQ(mine.DetailDataSet(QStringLiteral("Cdss"))->recordCount(), planned + 1);
        withOrder(second, pullAndSave);
        QTest::mouseClick(Button(mine.ToolBar1, mine.Action(QStringLiteral("ActSave"))), Qt::LeftButton);
    });
    EXPECT_EQ(Saved(), 1) << Told();
    EXPECT_EQ(std::count_if(boxes.begin(), boxes.end(),
                            [&](const QString &b) {
                                return b.startsWith(QStringLiteral(u"本单据不能修改")) && b.endsWith(ChangedMeanwhile);
                            }),
              1)
        << Told();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from POOrderEntry where MASVKI='") + order + "'"), planned + 1)
        << Told();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from (select FItem from POOrderEntry where MASVKI='") + order +
                    QStringLiteral("' group by FItem having count(*) > 1) as T")),
              0)
        << Told();
    // Each line's amount is its quantity at its price, and the order's total theirs.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from POOrderEntry where MASVKI='") + order +
                    QStringLiteral("' and ABS(ISNULL(FAmount, 0) - FQty * ISNULL(FPrice, 0)) > 0.001")),
              0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from POOrder where VKI='") + order +
                    QStringLiteral("' and ABS(FAllAmount - (select SUM(FAmount) from POOrderEntry where MASVKI='") +
                    order + QStringLiteral("')) < 0.001")),
              1);
    EXPECT_GT(Count(QStringLiteral("select count(*) from POOrderEntry where MASVKI='") + order +
                    QStringLiteral("' and FPrice > 0 and FItem <> 'I0020'")),
              0);
}

// The open cell editor of a view, else the view.
QWidget *KeyTarget(QAbstractItemView &view)
{
    for (QLineEdit *e : view.viewport()->findChildren<QLineEdit *>())
        if (e->isVisible())
            return e;
    return &view;
}

enum class Leave { Tab, ClickLine, ClickSave };

// The view's current cell opened by F2, emptied and typed into, then left by Tab or a click on the
// cell `other` (by "保存" the caller leaves it).
void TypeIntoCell(QAbstractItemView &view, const QModelIndex &other, const QString &typed, Leave leave)
{
    QTest::keyClick(&view, Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(KeyTarget(view));
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClicks(editor, typed);
    switch (leave) {
    case Leave::Tab: QTest::keyClick(editor, Qt::Key_Tab); break;
    case Leave::ClickLine:
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(other).center());
        break;
    case Leave::ClickSave: break;
    }
    QCoreApplication::processEvents();
}

// A plan quantity typed any way into the results and left by Tab, a click on another line or the
// toolbar's "保存": a number is taken, anything else is refused and the row keeps its value; what
// is saved is what the window shows, with the added quantity of its own row.
TEST_F(MrpPlanner, APlanQuantityTypedAnyWay)
{
    const struct {
        const char *typed;
        Leave leave;
        double taken; // NAN: refused
    } cases[] = {
        {"1,5", Leave::Tab, NAN},         {" 3 ", Leave::ClickLine, 3},
        {"-2", Leave::ClickSave, -2},     {"", Leave::Tab, NAN},
        {"2.25", Leave::ClickSave, 2.25}, {"1,5", Leave::ClickSave, NAN},
        {"0", Leave::ClickLine, 0},       {"123456789012345", Leave::Tab, 123456789012345.0},
    };
    const QString task = NewKey();
    Sql(QStringLiteral("DEMODATA"), TaskSql(task, QStringLiteral("TTYPE"), {{"I0010", "10"}, {"I0011", "4"}}));
    Desktop d = NewDesktop();
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\" leave " + std::to_string(static_cast<int>(c.leave)));
        boxes.clear();
        QString item;
        double before = -1, shown = -1;
        onMrp.push_back([&](TFMRP &mrp) {
            mrp.show();
            mrp.activateWindow();
            ASSERT_TRUE(WaitForActiveWindow(&mrp));
            Transfer(mrp, 2);
            vk::DataGrid &grid = *mrp.FCdss3;
            ASSERT_TRUE(WaitFor([&] { return grid.viewport()->height() > 0; }));
            ASSERT_GE(grid.model()->rowCount(), 2);
            vk::DataSet &results = *grid.dataSet();
            const int qty = grid.columns().indexOfField(QStringLiteral("QTY"));
            grid.setFocus();
            ASSERT_TRUE(WaitFor([&] { return grid.hasFocus(); }));
            grid.setCurrentCell(1, qty);
            item = results.fieldByName(QStringLiteral("SUBVKI")).asString();
            before = results.fieldByName(QStringLiteral("QTY")).asFloat();
            TypeIntoCell(grid, grid.model()->index(0, qty), QString::fromLatin1(c.typed), c.leave);
            if (c.leave != Leave::ClickSave) {
                ASSERT_TRUE(results.locate(QStringLiteral("SUBVKI"), vk::Variant(item)));
                shown = results.fieldByName(QStringLiteral("QTY")).asFloat();
            }
            Save(mrp);
        });
        WithTask(d, task, [&](TFBILL &bill) { ClickRun(bill); });
        ASSERT_FALSE(item.isEmpty());
        const bool refused = std::isnan(c.taken);
        const double expected = refused ? before : c.taken;
        if (c.leave != Leave::ClickSave) {
            EXPECT_DOUBLE_EQ(shown, expected);
        }
        EXPECT_EQ(std::count(boxes.begin(), boxes.end(), QStringLiteral(u"录入内容不合法！")), refused ? 1 : 0)
            << Told();
        EXPECT_EQ(Saved(), 1) << Told();
        EXPECT_EQ(Count(QStringLiteral("select count(*) from MRPPlanResult where MASVKI='") + task +
                        QStringLiteral("' and SUBVKI='") + item + QStringLiteral("' and ABS(QTY - (") +
                        QString::number(expected, 'f', 6) +
                        QStringLiteral(")) < 0.0000001 and ABS(ADDQTY - (QTY - MRPQTY)) < 0.0000001")),
                  1);
    }
}

// A net quantity typed any way into the requirement tree, left by Tab, a click on another line or
// the toolbar's "保存" (which takes no focus, so the open editor must be handed over): what the
// tree's row then holds is what is saved; an emptied cell holds nothing.
TEST_F(MrpPlanner, ANetQuantityTypedAnyWayInTheTree)
{
    const struct {
        const char *typed;
        Leave leave;
        double taken; // NAN: emptied
    } cases[] = {
        {" 3 ", Leave::Tab, 3}, {"-2", Leave::ClickSave, -2}, {"2.25", Leave::ClickLine, 2.25},
        {"", Leave::Tab, NAN},  {"7", Leave::ClickSave, 7},   {"", Leave::ClickSave, NAN},
    };
    const QString task = NewKey();
    Sql(QStringLiteral("DEMODATA"), TaskSql(task, QStringLiteral("TTREE"), {{"I0010", "10"}}));
    Desktop d = NewDesktop();
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\" leave " + std::to_string(static_cast<int>(c.leave)));
        boxes.clear();
        QString key;
        double before = -1;
        QString shownText;
        onMrp.push_back([&](TFMRP &mrp) {
            mrp.show();
            mrp.activateWindow();
            ASSERT_TRUE(WaitForActiveWindow(&mrp));
            Transfer(mrp, 2);
            MrpTreeView &tree = *mrp.MT1;
            vk::DataSet &rows = *mrp.FCdss->dataSet();
            const int qty = mrp.FCdss->columns().indexOfField(QStringLiteral("QTY"));
            const QModelIndex product = tree.treeModel().index(0, 0);
            const QModelIndex part = tree.treeModel().index(0, qty, product);
            ASSERT_TRUE(part.isValid());
            tree.scrollTo(part);
            ASSERT_TRUE(WaitFor([&] { return tree.viewport()->height() > 0; }));
            tree.setFocus();
            tree.setCurrentIndex(part);
            key = rows.fieldByName(QStringLiteral("keys")).asString();
            before = rows.fieldByName(QStringLiteral("QTY")).asFloat();
            TypeIntoCell(tree, product.siblingAtColumn(qty), QString::fromLatin1(c.typed), c.leave);
            if (c.leave != Leave::ClickSave) {
                ASSERT_TRUE(rows.locate(QStringLiteral("keys"), vk::Variant(key)));
                shownText = rows.fieldByName(QStringLiteral("QTY")).asString();
            }
            Save(mrp);
        });
        WithTask(d, task, [&](TFBILL &bill) { ClickRun(bill); });
        ASSERT_FALSE(key.isEmpty());
        const bool emptied = std::isnan(c.taken);
        EXPECT_NE(before, c.taken);
        if (c.leave != Leave::ClickSave) {
            EXPECT_EQ(shownText, emptied ? QString() : QString::number(c.taken));
        }
        EXPECT_EQ(Saved(), 1) << Told();
        EXPECT_EQ(Rows(QStringLiteral("select QTY from MRPPlanEntry where MASVKI='") + task +
                       QStringLiteral("' and keys='") + key + QLatin1Char('\'')),
                  QStringList{emptied ? QStringLiteral("NULL") : QString::number(c.taken)})
            << Told();
    }
}

} // namespace
