// A production day of two clerks on one server, drawn at random from a seed: production tasks
// typed for one or two products with a bill of material (quantities of up to four decimals), their
// materials filled from it, audited and unaudited from their window or their list (unaudit refused
// while an issue holds a material), closed and reopened; material requisitions picking an audited
// task's materials (spread over the store's batches, now and then one line lowered) or typed by
// hand with their batch, saved against what the batch has free (more refused whole), edited or a
// line deleted and saved again, audited against what the batch holds; a requisition's window left
// open while the other desktop audits, unaudits or deletes it, or unaudits the task it picked from.
// Desktop B goes through the cutting relay. After every step the database must agree with a plain
// ledger: 结存数量 and 可用数量 per store, item and batch, every task material's issued quantity,
// the stored lines and status of every bill, no bill number or line number stored twice.
#include "BusinessDayDriver.h"

#include <set>

// Its own namespace: the program's files are built as one.
namespace production_day {

using namespace business_day;

const QString TaskList = QStringLiteral(u"Zelvo0602 生产任务单;标准单据");
const QString IssueList = QStringLiteral(u"Zelvo0603 领料单;标准单据");
const QString Store = QStringLiteral("W01");

// The ledger, in hundredths: the columns keep two decimals of what was typed.
struct Material {
    QString key, task, item;
    qint64 qty = 0;
};
struct Task {
    QString key;
    int status = 0;
    int products = 0;
};
struct IssueLine {
    QString material, item, batch; // material empty for a typed line
    qint64 qty = 0;
};
struct Issue {
    QString key;
    bool audited = false;
    std::vector<IssueLine> lines;
};
struct Held {
    qint64 qty = 0, free = 0; // 结存数量, 可用数量
};

class ProductionDay : public DayOfTwoDesktops {
protected:
    void SetUp() override
    {
        DayOfTwoDesktops::SetUp();
        // The products' materials, each given a small second batch with decimals.
        for (const QString &row :
             Rows(QStringLiteral("select b.FItem, e.FItem, e.FQty from Bom b inner join BomEntry e on e.MASVKI = b.VKI "
                                 "where b.FStatus = 1 order by b.FItem, e.FEntryID"))) {
            const QStringList f = row.split(QLatin1Char('|'));
            bom[f.value(0)].push_back({f.value(1), std::llround(f.value(2).toDouble() * 100)});
            if (std::find(items.begin(), items.end(), f.value(1)) == items.end())
                items << f.value(1);
        }
        ASSERT_GE(bom.size(), 2u);
        for (const auto &[product, parts] : bom)
            products.push_back(product);
        for (const QString &item : items)
            Sql(QStringLiteral("DEMODATA"),
                QStringLiteral("INSERT INTO ICInventory (VKI, FStock, FMaterialID, FBatchNo, FQty, FUseQty, FInAmount) "
                               "VALUES (NEWID(), '%1', '%2', 'Z9', 2.5, 2.5, 0)")
                    .arg(Store, item));
        for (const QString &row : StockRows()) {
            const QStringList f = row.split(QLatin1Char('|'));
            opening[{f.value(0), f.value(1)}] = {std::llround(f.value(2).toDouble() * 100),
                                                 std::llround(f.value(3).toDouble() * 100)};
        }
    }
    QStringList StockRows()
    {
        return Rows("select FMaterialID, FBatchNo, ISNULL(FQty,0), ISNULL(FUseQty,0) from ICInventory where FStock='" +
                    Store + "' and FMaterialID in ('" + items.join("','") + "')");
    }

    // What the ledger says each batch holds.
    std::map<BatchKey, Held> Ledger() const
    {
        std::map<BatchKey, Held> held = opening;
        for (const Issue &o : issues)
            for (const IssueLine &l : o.lines) {
                Held &b = held[{l.item, l.batch}];
                b.free -= l.qty;
                if (o.audited)
                    b.qty -= l.qty;
            }
        return held;
    }
    qint64 IssuedOf(const QString &material) const
    {
        qint64 sum = 0;
        for (const Issue &o : issues)
            for (const IssueLine &l : o.lines)
                if (l.material.compare(material, Qt::CaseInsensitive) == 0)
                    sum += l.qty;
        return sum;
    }
    bool Picked(const QString &material) const
    {
        for (const Issue &o : issues)
            for (const IssueLine &l : o.lines)
                if (l.material.compare(material, Qt::CaseInsensitive) == 0)
                    return true;
        return false;
    }
    bool TaskIssued(const QString &task) const
    {
        for (const auto &[id, m] : materials)
            if (m.task == task && Picked(m.key))
                return true;
        return false;
    }
    QStringList Disagreements()
    {
        QStringList out;
        std::map<BatchKey, Held> want = Ledger();
        for (const QString &row : StockRows()) {
            const QStringList f = row.split(QLatin1Char('|'));
            const Held w = want[{f.value(0), f.value(1)}];
            want.erase({f.value(0), f.value(1)});
            if (Fixed(f.value(2).toDouble()) != Fixed(w.qty) || Fixed(f.value(3).toDouble()) != Fixed(w.free))
                out << QStringLiteral("stock %1 %2: %3 / %4 free, ledger %5 / %6 free")
                           .arg(f.value(0), f.value(1), Fixed(f.value(2).toDouble()), Fixed(f.value(3).toDouble()),
                                Fixed(w.qty), Fixed(w.free));
        }
        for (const auto &[key, w] : want)
            if (w.qty != 0 || w.free != 0)
                out << QStringLiteral("stock %1 %2: no row, ledger %3 / %4 free")
                           .arg(key.first, key.second, Fixed(w.qty), Fixed(w.free));
        for (const auto &[id, m] : materials) {
            const QStringList row =
                Rows("select FItem, FQty, ISNULL(FOutQty,0) from PPTaskMaterial where VKI='" + m.key + "'")
                    .value(0)
                    .split(QLatin1Char('|'));
            if (row.value(0) != m.item || Fixed(row.value(1).toDouble()) != Fixed(m.qty) ||
                Fixed(row.value(2).toDouble()) != Fixed(IssuedOf(m.key)))
                out << QStringLiteral("material %1: stored %2, ledger %3 %4 issued %5")
                           .arg(m.key, row.join(QLatin1Char('|')), m.item, Fixed(m.qty), Fixed(IssuedOf(m.key)));
        }
        for (const auto &[key, task] : tasks) {
            const QString status = Rows("select FStatus from PPTask where VKI='" + key + "'").value(0);
            if (status != QString::number(task.status))
                out << QStringLiteral("task %1: status %2, ledger %3").arg(key, status).arg(task.status);
            const qint64 lines = Count("select count(*) from PPTaskEntry where MASVKI='" + key + "'");
            if (lines != task.products)
                out << QStringLiteral("task %1: %2 lines, ledger %3").arg(key).arg(lines).arg(task.products);
        }
        for (const Issue &o : issues) {
            QStringList wanted;
            for (const IssueLine &l : o.lines)
                wanted << LineText(l.material, l.item, l.batch, Fixed(l.qty));
            CompareBill(out, QStringLiteral("issue"), o.key, wanted, o.audited, QStringLiteral("ICMatReq"),
                        QStringLiteral("ICMatReqEntry"), QStringLiteral("FBatchNo"));
        }
        if (const qint64 stored = Count(QStringLiteral("select count(*) from ICMatReq"));
            stored != issuesBefore + qint64(issues.size()))
            out << QStringLiteral("%1 issues stored, ledger %2").arg(stored).arg(issuesBefore + qint64(issues.size()));
        if (const qint64 stored = Count(QStringLiteral("select count(*) from PPTask"));
            stored != tasksBefore + qint64(tasks.size()))
            out << QStringLiteral("%1 tasks stored, ledger %2").arg(stored).arg(tasksBefore + qint64(tasks.size()));
        for (const QString &table : {QStringLiteral("ICMatReq"), QStringLiteral("PPTask")})
            for (const QString &twice : Rows("select FBillNo from " + table + " group by FBillNo having count(*) > 1"))
                out << QStringLiteral("%1 number stored twice: %2").arg(table, twice);
        for (const QString &table :
             {QStringLiteral("ICMatReqEntry"), QStringLiteral("PPTaskEntry"), QStringLiteral("PPTaskMaterial")})
            for (const QString &twice :
                 Rows("select MASVKI, FEntryID from " + table + " group by MASVKI, FEntryID having count(*) > 1"))
                out << QStringLiteral("%1 line stored twice: %2").arg(table, twice);
        return out;
    }
    // What a refused step must leave as it was.
    QStringList Stored()
    {
        return Rows(QStringLiteral("select VKI, FQty, FUseQty from ICInventory order by VKI")) +
               Rows(QStringLiteral("select VKI, FOutQty from PPTaskMaterial order by VKI")) +
               Rows(QStringLiteral("select VKI, FStatus from PPTask order by VKI")) +
               Rows(QStringLiteral("select VKI, FStatus from ICMatReq order by VKI")) +
               Rows(QStringLiteral("select VKI, FQty, FBatchNo from ICMatReqEntry order by VKI"));
    }
    // The batches a save or an audit would take below nothing; empty when it passes.
    QString Shortage(const std::vector<IssueLine> &taking, bool audit) const
    {
        return ShortageOf(taking, Ledger(), audit);
    }
    // How a pick spreads a material over the store's batches: by batch, from what each holds.
    std::vector<IssueLine> Spread(const std::vector<QString> &picked) const
    {
        return SpreadOver(Ledger(), materials, picked,
                          [](const QString &key, const QString &item, const QString &batch, qint64 qty) {
                              return IssueLine{key, item, batch, qty};
                          });
    }

    void TypeLines(TFBILL &bill, const std::vector<std::pair<QString, qint64>> &typed, bool product);
    void NewTask(const Side &side);
    void TaskStatus(const Side &side, bool inWindow);
    void PickedIssue(const Side &side, bool sourceUnaudited = false);
    void HandIssue(const Side &side);
    void IssueStatus(const Side &side, bool inWindow);
    void EditIssue(const Side &side);
    void StaleIssueWindow();
    void Begin();
    void Run(int steps);

    std::map<QString, std::vector<std::pair<QString, qint64>>> bom; // product -> materials, in hundredths
    std::vector<QString> products;
    QStringList items;
    std::map<BatchKey, Held> opening;
    std::map<QString, Task> tasks;
    std::map<QString, Material> materials; // by key, upper case
    std::vector<Issue> issues;
    qint64 issuesBefore = 0, tasksBefore = 0;
};

// Types lines of item and quantity into the first grid, each line opened by the arrow down.
void ProductionDay::TypeLines(TFBILL &bill, const std::vector<std::pair<QString, qint64>> &typed, bool product)
{
    vk::DataGrid &grid = *bill.FCdss;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        Activate(grid);
        grid.setFocus();
        if (i > 0)
            grid.setCurrentCell(int(i) - 1, grid.columns().indexOfField(QStringLiteral("FItem")));
        QTest::keyClick(&grid, Qt::Key_Down);
        Settle();
        ASSERT_EQ(grid.model()->rowCount(), int(i) + 1);
        TypeCell(grid, int(i), QStringLiteral("FItem"), typed[i].first, true);
        if (product) {
            const std::size_t parts = bom.at(typed[i].first).size();
            vk::DataSet &mats = *bill.FCdss2->dataSet();
            WaitFor([&] { return std::size_t(mats.recordCount()) >= parts; }, 5000);
        }
        TypeCell(grid, int(i), QStringLiteral("FQty"), Typed(typed[i].second));
    }
}

// A task of one product, now and then two, typed into its window with the store in its header;
// the product's bill of material fills the materials. Saved and mostly audited there.
void ProductionDay::NewTask(const Side &side)
{
    TFChild *list = ListOf(side, TaskList);
    ASSERT_NE(list, nullptr);
    std::vector<std::pair<QString, qint64>> typed{{Draw(products), Figure(1, 30)}};
    if (Chance(30))
        typed.push_back({Draw(products), Figure(1, 30)});
    const bool audit = Chance(85);
    note << "task";
    for (const auto &[product, qty] : typed)
        note << product + " " + Typed(qty);
    QString key;
    bool saved = false;
    const std::size_t from = boxes.size();
    onBill = [&](TFBILL &bill) {
        bill.show();
        bill.activateWindow();
        ASSERT_TRUE(WaitForActiveWindow(&bill));
        TypeInto(bill, "TE4", Store);
        TypeLines(bill, typed, true);
        saved = SaveAndAudit(bill, side, audit, key);
    };
    Press(*list, QStringLiteral(u"添加"));
    onBill = nullptr;
    ASSERT_TRUE(saved) << SaidSince(from).toStdString();
    const bool audited = Rows("select FStatus from PPTask where VKI='" + key + "'").value(0) == "1";
    EXPECT_EQ(audited, audit) << SaidSince(from).toStdString();
    if (!audit)
        note << "(not audited)";
    tasks[key] = {key, audited ? 1 : 0, int(typed.size())};
    // The materials as the bill of material gives them, each in the header's store.
    // A product's fill finds a material already listed by its item and gives it the product's usage.
    std::vector<std::pair<QString, qint64>> merged;
    for (const auto &[product, qty] : typed)
        for (const auto &[item, per] : bom.at(product)) {
            const auto listed =
                std::find_if(merged.begin(), merged.end(), [&](const auto &m) { return m.first == item; });
            if (listed == merged.end())
                merged.push_back({item, per});
            else
                listed->second = per;
        }
    QStringList want;
    for (const auto &[item, per] : merged)
        want << item + QLatin1Char('|') + Fixed(per) + QLatin1Char('|') + Store;
    QStringList got;
    const QStringList stored = Rows("select VKI, FItem, FQty, ISNULL(FStock,'') from PPTaskMaterial where MASVKI='" +
                                    key + "' order by FEntryID");
    for (const QString &row : stored) {
        const QStringList f = row.split(QLatin1Char('|'));
        got << f.value(1) + QLatin1Char('|') + Fixed(f.value(2).toDouble()) + QLatin1Char('|') + f.value(3);
        materials[f.value(0).toUpper()] = {f.value(0), key, f.value(1), std::llround(f.value(2).toDouble() * 100)};
    }
    EXPECT_EQ(got.join(' ').toStdString(), want.join(' ').toStdString()) << key.toStdString();
}

// A task audited or unaudited by its window's button or its list's. Unaudit is refused while an
// issue line points at one of its materials.
void ProductionDay::TaskStatus(const Side &side, bool inWindow)
{
    std::vector<QString> open;
    for (const auto &[key, task] : tasks)
        if (task.status == 0 || task.status == 1)
            open.push_back(key);
    if (open.empty()) {
        note << "no open task";
        return;
    }
    Task &task = tasks[Draw(open)];
    TFChild *list = ListOf(side, TaskList);
    ASSERT_NE(list, nullptr);
    note << QString::fromLatin1(task.status == 1 ? "unaudit task " : "audit task ") + task.key +
                QString::fromLatin1(inWindow ? " in its window" : " from the list");
    ASSERT_TRUE(WaitFor([&] { return ClickRow(*list, task.key); })) << task.key.toStdString();
    const bool refused = task.status == 1 && TaskIssued(task.key);
    const QStringList before = Stored();
    const std::size_t from = boxes.size();
    MaybeLose(side);
    PressAudit(*list, inWindow);
    if (refused) {
        note << "(refused)";
        EXPECT_TRUE(SaidSince(from).contains(QStringLiteral(u"本单据已经确认不能反审")))
            << SaidSince(from).toStdString();
        EXPECT_TRUE(Stored() == before) << "a refused step changed the database";
        return;
    }
    EXPECT_FALSE(SaidSince(from).contains(QStringLiteral(u"不成功"))) << SaidSince(from).toStdString();
    task.status = task.status == 1 ? 0 : 1;
}

// An issue picks one or two open materials of the audited tasks; the clerk gives each line its
// batch and now and then lowers one. Saved and mostly audited; more than a batch has free refuses
// the save whole.
void ProductionDay::PickedIssue(const Side &side, bool sourceUnaudited)
{
    std::vector<QString> open;
    for (const auto &[id, m] : materials)
        if (tasks[m.task].status == 1 && !Picked(m.key) && !(sourceUnaudited && TaskIssued(m.task)))
            open.push_back(id);
    if (open.empty()) {
        note << "no open material";
        return;
    }
    std::vector<QString> pick{Draw(open)};
    if (open.size() > 1 && Chance(40)) {
        const QString other = Draw(open);
        if (other != pick.front())
            pick.push_back(other);
    }
    TFChild *list = ListOf(side, IssueList);
    ASSERT_NE(list, nullptr);
    const bool audit = !sourceUnaudited && Chance(70);
    QStringList before = Stored();
    Issue issue;
    bool offered = true, saved = false;
    QString copiedWrong;
    std::size_t from = boxes.size();
    onPicker = [&](TFChild &picker) { offered = TickAll(picker, pick); };
    onBill = [&](TFBILL &bill) {
        bill.show();
        bill.activateWindow();
        ASSERT_TRUE(WaitForActiveWindow(&bill));
        TypeInto(bill, "TE4", Store);
        auto *kind = bill.findChild<vk::DbComboBox *>(QStringLiteral("TE11"));
        ASSERT_NE(kind, nullptr);
        kind->setFocus();
        for (int i = 0; i < kind->count() && kind->currentText() != QStringLiteral(u"生产任务单"); ++i)
            QTest::keyClick(kind, Qt::Key_Down);
        ASSERT_EQ(kind->currentText(), QStringLiteral(u"生产任务单"));
        QTest::keyClick(kind, Qt::Key_F7);
        QCoreApplication::processEvents();
        vk::DataSet &shown = *bill.DetailDataSet(QStringLiteral("Cdss"));
        // The lines in the order the picker copied them, against the spread the ledger gives.
        std::vector<QString> order;
        QStringList got, want;
        for (int row = 0; row < shown.recordCount(); ++row) {
            shown.setRecNo(row + 1);
            const QString id = shown.fieldByName(QStringLiteral("FOrderInterID")).asString().toUpper();
            if (std::find(order.begin(), order.end(), id) == order.end())
                order.push_back(id);
            got << LineText(id, shown.fieldByName(QStringLiteral("FItem")).asString(),
                            shown.fieldByName(QStringLiteral("FBatchNo")).asString(),
                            Fixed(shown.fieldByName(QStringLiteral("FQty")).asFloat()));
        }
        if (order.size() == pick.size() &&
            std::all_of(order.begin(), order.end(), [&](const QString &id) { return materials.count(id) > 0; }))
            issue.lines = Spread(order);
        for (const IssueLine &l : issue.lines)
            want << LineText(l.material, l.item, l.batch, Fixed(l.qty));
        if (order.size() != pick.size() || got != want) {
            copiedWrong = got.join(' ') + " / ledger " + want.join(' ');
            Click(bill, "ActClose");
            return;
        }
        LowerOneLine(*bill.FCdss, issue.lines);
        from = boxes.size();
        if (sourceUnaudited) {
            // The other desktop unaudits the task while the picked lines wait in the window.
            Task &task = tasks[materials.at(pick.front()).task];
            TFChild *tasksB = ListOf(SideOf(true), TaskList);
            ASSERT_NE(tasksB, nullptr);
            ASSERT_TRUE(WaitFor([&] { return ClickRow(*tasksB, task.key); }));
            Press(*tasksB, QStringLiteral(u"审核"));
            EXPECT_EQ(Rows("select FStatus from PPTask where VKI='" + task.key + "'").value(0), QStringLiteral("0"))
                << SaidSince(from).toStdString();
            task.status = 0;
            before = Stored();
        }
        saved = SaveAndAudit(bill, side, audit, issue.key);
    };
    note << QStringLiteral("issue picking %1%2")
                .arg(QStringList(pick.begin(), pick.end()).join(','),
                     sourceUnaudited ? QStringLiteral(", its task unaudited by B meanwhile") : QString());
    Press(*list, QStringLiteral(u"添加"));
    onBill = nullptr;
    onPicker = nullptr;
    ASSERT_TRUE(offered) << "the picker did not offer the open materials";
    ASSERT_TRUE(copiedWrong.isEmpty()) << "the pick's lines: " << copiedWrong.toStdString();
    if (sourceUnaudited) {
        note << "(refused: its task unaudited)";
        EXPECT_FALSE(saved) << SaidSince(from).toStdString();
        EXPECT_TRUE(SaidSince(from).contains(QStringLiteral(u"生产任务单未审核,不能领料！")))
            << SaidSince(from).toStdString();
        EXPECT_TRUE(Stored() == before) << "a refused step changed the database";
        return;
    }
    const QString shortage = Shortage(issue.lines, false);
    if (!shortage.isEmpty()) {
        note << "(refused: " + shortage + ")";
        EXPECT_FALSE(saved) << SaidSince(from).toStdString();
        EXPECT_TRUE(Stored() == before) << "a refused step changed the database";
        return;
    }
    ASSERT_TRUE(saved) << SaidSince(from).toStdString();
    issue.audited = Rows("select FStatus from ICMatReq where VKI='" + issue.key + "'").value(0) == "1";
    EXPECT_EQ(issue.audited, audit && Shortage(issue.lines, true).isEmpty()) << SaidSince(from).toStdString();
    issues.push_back(issue);
}

// An issue typed by hand: one or two lines of item, batch and quantity (up to four decimals),
// mostly within what the batch has free; now and then one line beyond, which refuses the whole.
void ProductionDay::HandIssue(const Side &side)
{
    const std::map<BatchKey, Held> held = Ledger();
    std::vector<BatchKey> stocked;
    for (const auto &[key, b] : held)
        if (b.free > 0)
            stocked.push_back(key);
    if (stocked.empty()) {
        note << "nothing free";
        return;
    }
    const int count = stocked.size() > 1 && Chance(40) ? 2 : 1;
    const int beyond = Chance(25) ? std::uniform_int_distribution<int>(0, count - 1)(random) : -1;
    std::vector<IssueLine> typedLines;
    std::vector<qint64> typed;
    std::set<BatchKey> used;
    for (int i = 0; i < count; ++i) {
        const BatchKey key = Draw(stocked);
        if (used.count(key))
            break;
        used.insert(key);
        const qint64 free = held.at(key).free;
        qint64 t = i == beyond ? (free + 1 + std::uniform_int_distribution<int>(0, 300)(random)) * 100
                               : std::uniform_int_distribution<qint64>(1, std::min<qint64>(free, 800) * 100)(random);
        if (i != beyond)
            t = std::max<qint64>(t - t % qint64(std::pow(10, std::uniform_int_distribution<int>(0, 4)(random))), 50);
        typed.push_back(t);
        typedLines.push_back({QString(), key.first, key.second, Kept(t)});
        note << key.first + " " + key.second + " " + Typed(t);
    }
    const bool audit = Chance(70);
    TFChild *list = ListOf(side, IssueList);
    ASSERT_NE(list, nullptr);
    const QStringList before = Stored();
    Issue issue;
    issue.lines = typedLines;
    bool saved = false;
    const std::size_t from = boxes.size();
    onBill = [&](TFBILL &bill) {
        bill.show();
        bill.activateWindow();
        ASSERT_TRUE(WaitForActiveWindow(&bill));
        TypeInto(bill, "TE4", Store);
        std::vector<std::pair<QString, qint64>> lines;
        for (std::size_t i = 0; i < typedLines.size(); ++i)
            lines.push_back({typedLines[i].item, typed[i]});
        TypeLines(bill, lines, false);
        for (std::size_t i = 0; i < typedLines.size(); ++i)
            TypeCell(*bill.FCdss, int(i), QStringLiteral("FBatchNo"), typedLines[i].batch);
        saved = SaveAndAudit(bill, side, audit, issue.key);
    };
    note << "typed issue";
    Press(*list, QStringLiteral(u"添加"));
    onBill = nullptr;
    const QString shortage = Shortage(issue.lines, false);
    if (!shortage.isEmpty()) {
        note << "(refused: " + shortage + ")";
        EXPECT_FALSE(saved) << SaidSince(from).toStdString();
        EXPECT_FALSE(SaidSince(from).isEmpty());
        EXPECT_TRUE(Stored() == before) << "a refused step changed the database";
        return;
    }
    ASSERT_TRUE(saved) << SaidSince(from).toStdString();
    issue.audited = Rows("select FStatus from ICMatReq where VKI='" + issue.key + "'").value(0) == "1";
    EXPECT_EQ(issue.audited, audit && Shortage(issue.lines, true).isEmpty()) << SaidSince(from).toStdString();
    issues.push_back(issue);
}

// An issue audited or unaudited by the window's button or the list's; audit refused on a shortage.
void ProductionDay::IssueStatus(const Side &side, bool inWindow)
{
    if (issues.empty()) {
        note << "no issue";
        return;
    }
    Issue &issue = issues[std::uniform_int_distribution<std::size_t>(0, issues.size() - 1)(random)];
    TFChild *list = ListOf(side, IssueList);
    ASSERT_NE(list, nullptr);
    note << QString::fromLatin1(issue.audited ? "unaudit " : "audit ") + issue.key +
                QString::fromLatin1(inWindow ? " in its window" : " from the list");
    ASSERT_TRUE(WaitFor([&] { return ClickRow(*list, issue.key); })) << issue.key.toStdString();
    const bool refused = !issue.audited && !Shortage(issue.lines, true).isEmpty();
    const QStringList before = Stored();
    const std::size_t from = boxes.size();
    MaybeLose(side);
    PressAudit(*list, inWindow);
    if (refused) {
        note << "(refused)";
        EXPECT_TRUE(Stored() == before) << "a refused step changed the database";
        return;
    }
    EXPECT_FALSE(SaidSince(from).contains(QStringLiteral(u"不成功"))) << SaidSince(from).toStdString();
    issue.audited = !issue.audited;
}

// An unaudited issue opened by 修改: one line's quantity typed anew, or (of two or more) one line
// deleted by the grid's Ctrl+Delete; saved, its stored lines given back first. More than a batch
// then has free refuses the save whole.
void ProductionDay::EditIssue(const Side &side)
{
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < issues.size(); ++i)
        if (!issues[i].audited && !issues[i].lines.empty())
            open.push_back(i);
    if (open.empty()) {
        note << "no unaudited issue";
        return;
    }
    Issue &issue = issues[Draw(open)];
    TFChild *list = ListOf(side, IssueList);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(WaitFor([&] { return ClickRow(*list, issue.key); })) << issue.key.toStdString();
    const std::size_t row = std::uniform_int_distribution<std::size_t>(0, issue.lines.size() - 1)(random);
    const bool remove = issue.lines.size() > 1 && Chance(40);
    const qint64 typed = std::max<qint64>(Figure(0, int(issue.lines[row].qty / 100) + 3), 100);
    std::vector<IssueLine> after = issue.lines;
    if (remove)
        after.erase(after.begin() + std::ptrdiff_t(row));
    else
        after[row].qty = Kept(typed);
    note << "edit " + issue.key +
                (remove ? QStringLiteral(" deleting line %1").arg(row + 1)
                        : QStringLiteral(" line %1 to %2").arg(row + 1).arg(Typed(typed)));
    const QStringList before = Stored();
    bool saved = false, shown = false;
    QString key;
    std::size_t from = boxes.size();
    onBill = [&](TFBILL &bill) {
        bill.show();
        bill.activateWindow();
        ASSERT_TRUE(WaitForActiveWindow(&bill));
        vk::DataSet &lines = *bill.DetailDataSet(QStringLiteral("Cdss"));
        lines.setRecNo(int(row) + 1);
        shown = lines.recordCount() == int(issue.lines.size()) &&
                lines.fieldByName(QStringLiteral("FItem")).asString() == issue.lines[row].item &&
                lines.fieldByName(QStringLiteral("FBatchNo")).asString() == issue.lines[row].batch;
        if (!shown) {
            Click(bill, "ActClose");
            return;
        }
        vk::DataGrid &grid = *bill.FCdss;
        if (remove) {
            Activate(grid);
            grid.setFocus();
            grid.setCurrentCell(int(row), grid.columns().indexOfField(QStringLiteral("FQty")));
            QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
            Settle();
        } else {
            TypeCell(grid, int(row), QStringLiteral("FQty"), Typed(typed));
        }
        from = boxes.size();
        saved = SaveAndAudit(bill, side, false, key);
    };
    Press(*list, QStringLiteral(u"修改"));
    onBill = nullptr;
    ASSERT_TRUE(shown) << "the window does not show the ledger's line " << row + 1;
    // What the save may take: the batches' free stock with this issue's stored lines given back.
    const std::vector<IssueLine> stored = issue.lines;
    issue.lines.clear();
    const QString shortage = Shortage(after, false);
    issue.lines = stored;
    if (!shortage.isEmpty()) {
        note << "(refused: " + shortage + ")";
        EXPECT_FALSE(saved) << SaidSince(from).toStdString();
        EXPECT_TRUE(Stored() == before) << "a refused step changed the database";
        return;
    }
    ASSERT_TRUE(saved) << SaidSince(from).toStdString();
    issue.lines = after;
}

// A's window of an issue stays open while B audits it, unaudits it or (unaudited) deletes it from
// its list; then A presses the window's audit button, which stores nothing.
void ProductionDay::StaleIssueWindow()
{
    if (issues.empty()) {
        note << "no issue";
        return;
    }
    const std::size_t index = std::uniform_int_distribution<std::size_t>(0, issues.size() - 1)(random);
    Issue &issue = issues[index];
    const bool remove = !issue.audited && Chance(50);
    const bool refused = !remove && !issue.audited && !Shortage(issue.lines, true).isEmpty();
    TFChild *listA = ListOf(SideOf(false), IssueList);
    TFChild *listB = ListOf(SideOf(true), IssueList);
    ASSERT_TRUE(listA && listB);
    note << "A's window of " + issue.key + " open while B " +
                (remove          ? "deletes"
                 : issue.audited ? "unaudits"
                                 : "audits") +
                " it";
    ASSERT_TRUE(WaitFor([&] { return ClickRow(*listA, issue.key); }));
    const std::size_t from = boxes.size();
    bool changed = false;
    onBill = [&](TFBILL &bill) {
        bill.show();
        const QPointer<TFBILL> alive(&bill);
        ASSERT_TRUE(WaitFor([&] { return ClickRow(*listB, issue.key); }));
        Press(*listB, remove ? QStringLiteral(u"删除") : QStringLiteral(u"审核"));
        changed = true;
        const QStringList after = Stored();
        const std::size_t pressed = boxes.size();
        if (!alive || refused)
            return;
        WaitIdle(bill);
        Click(bill, "ActA");
        Settle();
        EXPECT_FALSE(SaidSince(pressed).isEmpty()) << "A was not told";
        EXPECT_TRUE(Stored() == after) << SaidSince(pressed).toStdString();
        if (alive)
            Click(*alive, "ActClose");
    };
    Press(*listA, QStringLiteral(u"修改"));
    onBill = nullptr;
    ASSERT_TRUE(changed);
    const bool gone = Count("select count(*) from ICMatReq where VKI='" + issue.key + "'") == 0;
    EXPECT_EQ(gone, remove) << SaidSince(from).toStdString();
    if (gone)
        issues.erase(issues.begin() + std::ptrdiff_t(index));
    else if (!refused)
        issue.audited = !issue.audited;
    else
        note << "(refused)";
}

void ProductionDay::Begin()
{
    Settle();
    ReviewedEnabled = false;
    issuesBefore = Count(QStringLiteral("select count(*) from ICMatReq"));
    tasksBefore = Count(QStringLiteral("select count(*) from PPTask"));
}

void ProductionDay::Run(int steps)
{
    Begin();
    for (int step = 1; step <= steps; ++step) {
        const int kind = std::uniform_int_distribution<int>(0, 16)(random);
        const Side side = SideOf(kind < 16 && Chance(50));
        note.clear();
        const std::size_t from = boxes.size();
        if (kind < 3 || tasks.empty())
            NewTask(side);
        else if (kind < 5)
            TaskStatus(side, kind == 3);
        else if (kind < 8)
            PickedIssue(side);
        else if (kind < 9)
            HandIssue(side);
        else if (kind < 11)
            IssueStatus(side, kind == 9);
        else if (kind < 12)
            CloseOrReopen(side, tasks, TaskList, "no audited task");
        else if (kind < 14)
            StaleIssueWindow();
        else if (kind < 16)
            EditIssue(side);
        else
            PickedIssue(side, true);
        EndStep(step, side, from, Disagreements());
        if (HasFatalFailure())
            return;
    }
}

TEST_P(ProductionDay, TheDatabaseAgreesWithTheLedgerAfterEveryStep)
{
    Run(14);
}

// Picked lines wait in A's window while B unaudits their task: the save stores nothing, and says why.
TEST_P(ProductionDay, AnIssuePickedFromATaskUnauditedMeanwhileIsRefused)
{
    Begin();
    const Side a = SideOf(false);
    NewTask(a);
    ASSERT_EQ(tasks.size(), 1u) << note.join(' ').toStdString();
    if (tasks.begin()->second.status == 0)
        TaskStatus(a, false);
    ASSERT_EQ(tasks.begin()->second.status, 1) << note.join(' ').toStdString();
    const std::size_t from = boxes.size();
    PickedIssue(a, true);
    ASSERT_TRUE(note.join(' ').contains(QStringLiteral("(refused: its task unaudited)")))
        << note.join(' ').toStdString();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ICMatReq")), issuesBefore);
    EndStep(1, a, from, Disagreements());
}

INSTANTIATE_TEST_SUITE_P(Seeds, ProductionDay, ::testing::Values(20261218u, 11u, 606u));

} // namespace production_day
