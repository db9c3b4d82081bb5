// The material requirement run of the demo's 生产任务单 through the widgets:
// the task opened from its list by "修改", "运行MRP", "转入", "保存" in the MRP
// window, the one batch and the bill's own save after it, a refused batch,
// closing without OK, a looping bill of material, and the GUID pool of new
// result rows.
#include "BillSaveFixture.h"

#include "mrp/MrpTree.h"
#include "mrp/UMrp.h"
#include "grid/DataGrid.h"
#include "grid/editors/ChoiceEditors.h"
#include "support/AccessibleWalk.h"
#include "support/ActiveWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>

#include <ostream>

namespace {

const QString TaskModule = QStringLiteral("Zelvo0602");

class MrpRoad : public BillSaveServer {
protected:
    void SetUp() override
    {
        BillSaveServer::SetUp();
        watch.reset();
        watch = std::make_unique<vk::ScopedModalHook>([this](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            if (r.box) {
                boxes.push_back(r.box->text);
                return vk::ModalResult::Ok;
            }
            if (auto *mrp = qobject_cast<TFMRP *>(r.form)) {
                ++mrpRuns;
                if (onMrp)
                    onMrp(*mrp);
                return mrp->modalResult();
            }
            if (auto *bill = qobject_cast<TFBILL *>(r.form)) {
                if (onTask)
                    onTask(*bill);
                return bill->modalResult();
            }
            // A list's query-condition dialog is confirmed as it stands.
            if (r.form && r.form->objectName() == QLatin1String("FDialog"))
                return vk::ModalResult::Ok;
            return vk::ModalResult::Cancel;
        });
        // One audited task: 10 of I0010 and 4 of I0011.
        Sql(QStringLiteral("DEMODATA"),
            QStringLiteral("INSERT INTO PPTask (VKI, FBillNo, FDate, FStock, FStatus, FUser) VALUES ('") + Task +
                QStringLiteral("', 'SCMRP1', GETDATE(), 'W01', 1, N'系统管理员')\n"
                               "INSERT INTO PPTaskEntry (VKI, MASVKI, FEntryID, FItem, FQty) VALUES (NEWID(), '") +
                Task +
                QStringLiteral("', 1, 'I0010', 10)\n"
                               "INSERT INTO PPTaskEntry (VKI, MASVKI, FEntryID, FItem, FQty) VALUES (NEWID(), '") +
                Task + QStringLiteral("', 2, 'I0011', 4)"));
    }

    // Moves the list to the row of the key (keys compare as text, any case).
    static bool LocateKey(vk::DataSet &rows, const QString &key)
    {
        for (rows.first(); !rows.eof(); rows.next())
            if (rows.fieldByName(QStringLiteral("VKI")).asString().compare(key, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
    // The task as a user opens it: 生产任务单 from the main window, the task's row, "修改". The
    // steps run while the bill window is open.
    void WithTask(Desktop &d, const std::function<void(TFBILL &)> &steps)
    {
        TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
        main.show();
        TFChild *tasks = OpenList(main, QStringLiteral(u"Zelvo0602 生产任务单;标准单据"));
        ASSERT_NE(tasks, nullptr);
        ASSERT_TRUE(LocateKey(tasks->Cds1, Task));
        int opened = 0;
        onTask = [&](TFBILL &bill) {
            ++opened;
            bill.show();
            steps(bill);
        };
        QTest::mouseClick(ListButton(*tasks, QStringLiteral(u"修改")), Qt::LeftButton);
        onTask = {};
        EXPECT_EQ(opened, 1);
    }
    static QToolButton *Button(QToolBar *bar, QAction *action)
    {
        return qobject_cast<QToolButton *>(bar->widgetForAction(action));
    }
    // The run of the MRP window: "转入", then "保存" (or "退出").
    void RunAndSave(bool save = true)
    {
        onMrp = [save](TFMRP &mrp) {
            mrp.Cds1().fieldByName(QStringLiteral("KStorMode")).setValue(vk::Variant(2));
            QTest::mouseClick(Button(mrp.ToolBar1, mrp.ActExpot), Qt::LeftButton);
            QTest::mouseClick(Button(mrp.ToolBar1, save ? mrp.ActSave : mrp.ActClose), Qt::LeftButton);
        };
    }
    // The MRP window shown and active (typed keys go to the focus widget, which only an active
    // window has), then "转入" with stock mode 2.
    static bool ShowAndTransfer(TFMRP &mrp)
    {
        mrp.show();
        mrp.activateWindow();
        if (!WaitForActiveWindow(&mrp))
            return false;
        mrp.Cds1().fieldByName(QStringLiteral("KStorMode")).setValue(vk::Variant(2));
        QTest::mouseClick(Button(mrp.ToolBar1, mrp.ActExpot), Qt::LeftButton);
        // The result page is laid out by posted events after the transfer: a user clicks what is drawn.
        return WaitFor([&] { return mrp.FCdss3->viewport()->height() > 0; });
    }
    double ResultQty(const char *item)
    {
        appserver::tsql::Session session(server->DataDir(), QStringLiteral("DEMODATA"));
        const auto r = session.execute(QStringLiteral("select SUM(QTY) from MRPPlanResult where MASVKI='") + Task +
                                           QStringLiteral("' and SUBVKI='") + QString::fromLatin1(item) + "'",
                                       QStringLiteral("DEMODATA"));
        return r.ok && !r.resultSets.empty() ? r.resultSets.front().rows.front().front().toDouble() : -1;
    }
    qint64 Saved() { return std::count(boxes.begin(), boxes.end(), QStringLiteral(u"保存成功！")); }

    const QString Task = QStringLiteral("{7A5C0000-0000-4000-8000-000000000001}");
    std::function<void(TFMRP &)> onMrp;
    std::function<void(TFBILL &)> onTask;
    int mrpRuns = 0;
};

TEST_F(MrpRoad, RunTransferSaveThroughTheWidgets)
{
    Desktop d = NewDesktop();
    WithTask(d, [&](TFBILL &bill) {
        QAction *run = bill.Action(QStringLiteral("ActMrp"));
        ASSERT_TRUE(run->isVisible());
        RunAndSave();
        QTest::mouseClick(Button(bill.ToolBar1, run), Qt::LeftButton);
        ASSERT_EQ(mrpRuns, 1);
        EXPECT_EQ(Saved(), 1) << boxes.size() << (boxes.empty() ? std::string() : boxes.front().toStdString());
        EXPECT_EQ(Count(QStringLiteral("select count(*) from MRPPlan where VKI='") + Task + "'"), 1);
        const qint64 rows = Count(QStringLiteral("select count(*) from MRPPlanEntry where MASVKI='") + Task + "'");
        // I0010: I0003 (I0001, I0002, I0005) and I0009 (I0007 (I0006), I0008); I0011: I0003 (…) and I0004.
        EXPECT_EQ(rows, 2 + 2 + 3 + 2 + 1 + 2 + 3);
        // 机箱 I0003: 10 × 1 + 4 × 2, each with its band's extra of 1; stock left out (mode 2).
        EXPECT_DOUBLE_EQ(ResultQty("I0003"), 20);
        // I0006 (whole units): 10 × 2 × 1 × 1.5 = 30 under I0010 alone.
        EXPECT_DOUBLE_EQ(ResultQty("I0006"), 30);
        // Parts of bought items stay out: I0001 under I0003 is counted, nothing under a bought part.
        EXPECT_GT(Count(QStringLiteral("select count(*) from MRPPlanResult where MASVKI='") + Task + "'"), 0);

        // Again: the same rows, updated in place.
        boxes.clear();
        QTest::mouseClick(Button(bill.ToolBar1, run), Qt::LeftButton);
        EXPECT_EQ(Saved(), 1);
        EXPECT_EQ(Count(QStringLiteral("select count(*) from MRPPlanEntry where MASVKI='") + Task + "'"), rows);
        EXPECT_DOUBLE_EQ(ResultQty("I0003"), 20);
        EXPECT_EQ(Count(QStringLiteral("select count(*) from MRPPlan where VKI='") + Task + "'"), 1);
    });
}

TEST_F(MrpRoad, ClosingWithoutOkStillSavesTheBill)
{
    Desktop d = NewDesktop();
    WithTask(d, [&](TFBILL &bill) {
        RunAndSave(false);
        QTest::mouseClick(Button(bill.ToolBar1, bill.Action(QStringLiteral("ActMrp"))), Qt::LeftButton);
        EXPECT_EQ(Saved(), 1);
        EXPECT_EQ(Count(QStringLiteral("select count(*) from MRPPlan where VKI='") + Task + "'"), 0);
        EXPECT_FALSE(bill.Action(QStringLiteral("ActSave"))->isEnabled());
    });
}

TEST_F(MrpRoad, ARefusedBatchIsToldAndLeavesNothing)
{
    Desktop d = NewDesktop();
    WithTask(d, [&](TFBILL &bill) {
        // The results' table goes while the window is open: the whole batch is refused.
        onMrp = [this](TFMRP &mrp) {
            mrp.Cds1().fieldByName(QStringLiteral("KStorMode")).setValue(vk::Variant(2));
            QTest::mouseClick(Button(mrp.ToolBar1, mrp.ActExpot), Qt::LeftButton);
            Sql(QStringLiteral("DEMODATA"), QStringLiteral("DROP TABLE MRPPlanResult"));
            QTest::mouseClick(Button(mrp.ToolBar1, mrp.ActSave), Qt::LeftButton);
        };
        QTest::mouseClick(Button(bill.ToolBar1, bill.Action(QStringLiteral("ActMrp"))), Qt::LeftButton);
        ASSERT_FALSE(boxes.empty());
        EXPECT_TRUE(boxes.front().startsWith(QStringLiteral(u"本单据不能修改\r"))) << boxes.front().toStdString();
        EXPECT_EQ(Count(QStringLiteral("select count(*) from MRPPlan where VKI='") + Task + "'"), 0);
        EXPECT_EQ(Count(QStringLiteral("select count(*) from MRPPlanEntry where MASVKI='") + Task + "'"), 0);
        EXPECT_EQ(Saved(), 1);
    });
}

TEST_F(MrpRoad, ALoopingBillOfMaterialIsRefusedNamingTheItem)
{
    // I0006 made of I0007, which is made of I0006.
    Sql(QStringLiteral("DEMODATA"),
        QStringLiteral("INSERT INTO Bom (VKI, FBillNo, FDate, FItem, FStatus) VALUES "
                       "('{B0A10000-0000-4000-8000-0000000000FF}', 'BOMLOOP', GETDATE(), 'I0006', 1)\n"
                       "INSERT INTO BomEntry (VKI, MASVKI, FEntryID, FItem, FQty) VALUES "
                       "(NEWID(), '{B0A10000-0000-4000-8000-0000000000FF}', 1, 'I0007', 1)"));
    Desktop d = NewDesktop();
    WithTask(d, [&](TFBILL &bill) {
        RunAndSave();
        QTest::mouseClick(Button(bill.ToolBar1, bill.Action(QStringLiteral("ActMrp"))), Qt::LeftButton);
        EXPECT_EQ(mrpRuns, 0);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes.front().contains(QStringLiteral("I0007"))) << boxes.front().toUtf8().toStdString();
        EXPECT_EQ(Count(QStringLiteral("select count(*) from MRPPlan where VKI='") + Task + "'"), 0);
        // The window is usable again.
        boxes.clear();
        Sql(QStringLiteral("DEMODATA"),
            QStringLiteral("DELETE FROM BomEntry WHERE MASVKI='{B0A10000-0000-4000-8000-0000000000FF}'"));
        QTest::mouseClick(Button(bill.ToolBar1, bill.Action(QStringLiteral("ActMrp"))), Qt::LeftButton);
        EXPECT_EQ(mrpRuns, 1);
    });
}

// The open cell editor of a view, else the view: keys go where the user's would.
QWidget *KeyTarget(QAbstractItemView &view)
{
    for (QLineEdit *e : view.viewport()->findChildren<QLineEdit *>())
        if (e->isVisible())
            return e;
    return &view;
}

// Types into a cell of the MRP window and commits it with Enter, as a user would.
void TypeCell(vk::DataGrid &grid, int row, const QString &field, const QString &text)
{
    grid.setFocus();
    grid.setCurrentCell(row, grid.columns().indexOfField(field));
    auto focused = [&grid]() -> QWidget * { return KeyTarget(grid); };
    for (QChar c : text)
        QTest::keyClick(focused(), c.toLatin1());
    EXPECT_TRUE(qobject_cast<QLineEdit *>(focused())) << field.toStdString();
    QTest::keyClick(focused(), Qt::Key_Return);
    QCoreApplication::processEvents();
}

TEST_F(MrpRoad, ATypedPlanQuantityRunsTheColumnsFormulas)
{
    Desktop d = NewDesktop();
    WithTask(d, [&](TFBILL &bill) {
        double planned = 0;
        std::vector<double> added, need;
        onMrp = [&](TFMRP &mrp) {
            ASSERT_TRUE(ShowAndTransfer(mrp));
            vk::DataSet &results = *mrp.FCdss3->dataSet();
            ASSERT_GE(results.recordCount(), 2);
            // A text is refused and writes nothing.
            results.setRecNo(2);
            const double before = results.fieldByName(QStringLiteral("QTY")).asFloat();
            TypeCell(*mrp.FCdss3, 1, QStringLiteral("QTY"), QStringLiteral("x"));
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes.front(), QStringLiteral(u"录入内容不合法！"));
            results.setRecNo(2);
            EXPECT_DOUBLE_EQ(results.fieldByName(QStringLiteral("QTY")).asFloat(), before);
            boxes.clear();
            // A number: the header's total and every row's added quantity follow.
            TypeCell(*mrp.FCdss3, 0, QStringLiteral("QTY"), QStringLiteral("500"));
            EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? std::string() : boxes.front().toStdString());
            double total = 0;
            for (int row = 1; row <= results.recordCount(); ++row) {
                results.setRecNo(row);
                const double qty = results.fieldByName(QStringLiteral("QTY")).asFloat();
                const double mrpQty = results.fieldByName(QStringLiteral("MRPQTY")).asFloat();
                total += qty;
                EXPECT_DOUBLE_EQ(results.fieldByName(QStringLiteral("ADDQTY")).asFloat(), qty - mrpQty) << row;
                added.push_back(qty - mrpQty);
                need.push_back(mrpQty);
            }
            results.setRecNo(1);
            EXPECT_DOUBLE_EQ(results.fieldByName(QStringLiteral("QTY")).asFloat(), 500);
            planned = total;
            EXPECT_DOUBLE_EQ(mrp.Cds1().fieldByName(QStringLiteral("PLANTOTAL")).asFloat(), total);
            QTest::mouseClick(Button(mrp.ToolBar1, mrp.ActSave), Qt::LeftButton);
        };
        QTest::mouseClick(Button(bill.ToolBar1, bill.Action(QStringLiteral("ActMrp"))), Qt::LeftButton);
        ASSERT_EQ(mrpRuns, 1);
        // What the formulas wrote is saved with the run.
        EXPECT_EQ(Count(QStringLiteral("select count(*) from MRPPlan where VKI='") + Task +
                        QStringLiteral("' and PLANTOTAL=") + QString::number(planned, 'f', 2)),
                  1);
        EXPECT_EQ(Count(QStringLiteral("select count(*) from MRPPlanResult where MASVKI='") + Task +
                        QStringLiteral("' and ABS(ADDQTY - (QTY - MRPQTY)) < 0.001")),
                  static_cast<qint64>(added.size()));
    });
}

TEST_F(MrpRoad, TheRequirementsShowAsATreeEditedInPlace)
{
    Desktop d = NewDesktop();
    WithTask(d, [&](TFBILL &bill) {
        int nodes = 0, deepest = 0;
        QString typedKey;
        onMrp = [&](TFMRP &mrp) {
            ASSERT_TRUE(ShowAndTransfer(mrp));
            MrpTreeView &tree = *mrp.MT1;
            ASSERT_TRUE(tree.isVisible());
            EXPECT_FALSE(mrp.FCdss->isVisible());
            vk::DataSet &rows = *mrp.FCdss->dataSet();
            const MrpTreeModel &m = tree.treeModel();
            auto text = [&](const QModelIndex &i, const char *field) {
                const vk::Bookmark b = rows.rowAt(mrp.FCdss->gridModel()->toDataSet(m.gridIndex(i).row()));
                return rows.valueAt(b, rows.fieldByName(QString::fromLatin1(field)).index()).toString();
            };
            // The two products on top, every row under the row its "pans" names.
            EXPECT_EQ(m.rowCount(), 2);
            QModelIndex deep;
            std::function<void(const QModelIndex &, int)> walk = [&](const QModelIndex &at, int depth) {
                for (int r = 0; r < m.rowCount(at); ++r) {
                    const QModelIndex child = m.index(r, 0, at);
                    ++nodes;
                    EXPECT_EQ(text(child, "pans"), at.isValid() ? text(at, "keys") : QString());
                    EXPECT_TRUE(tree.isExpanded(child) || m.rowCount(child) == 0);
                    if (depth > deepest) {
                        deepest = depth;
                        deep = child;
                    }
                    walk(child, depth + 1);
                }
            };
            walk({}, 0);
            EXPECT_EQ(nodes, rows.recordCount());
            // The grid's titles; a typed quantity in a deep row goes to that row.
            const int qty = mrp.FCdss->columns().indexOfField(QStringLiteral("QTY"));
            EXPECT_EQ(m.headerData(qty, Qt::Horizontal).toString(), QStringLiteral(u"净需求"));
            ASSERT_TRUE(deep.isValid());
            tree.setFocus();
            tree.setCurrentIndex(deep.siblingAtColumn(qty));
            typedKey = text(deep, "keys");
            EXPECT_EQ(rows.fieldByName(QStringLiteral("keys")).asString(), typedKey);
            for (char c : {'7', '7'})
                QTest::keyClick(KeyTarget(tree), c);
            ASSERT_TRUE(qobject_cast<QLineEdit *>(KeyTarget(tree)));
            QTest::keyClick(KeyTarget(tree), Qt::Key_Return);
            QTest::keyClick(&tree, Qt::Key_Up);
            ASSERT_TRUE(rows.locate(QStringLiteral("keys"), vk::Variant(typedKey)));
            EXPECT_DOUBLE_EQ(rows.fieldByName(QStringLiteral("QTY")).asFloat(), 77);
            QTest::mouseClick(Button(mrp.ToolBar1, mrp.ActClose), Qt::LeftButton);
        };
        QTest::mouseClick(Button(bill.ToolBar1, bill.Action(QStringLiteral("ActMrp"))), Qt::LeftButton);
        ASSERT_EQ(mrpRuns, 1);
        EXPECT_EQ(deepest, 3); // I0010 > I0009 > I0007 > I0006
    });
}

TEST_F(MrpRoad, AChangedFieldFillsEmptyDefaultsAndRunsItsFormula)
{
    Desktop d = NewDesktop();
    TFMRP mrp(*d.proxy);
    vk::DataSet &cds = mrp.AddDataSet(QStringLiteral("CDS"));
    cds.createDataSet({{"FTableType", vk::FieldType::String, 20},
                       {"FFiled", vk::FieldType::String, 50},
                       {"Fdefault", vk::FieldType::String, 50},
                       {"FLookUpFileds", vk::FieldType::String, 200}});
    const struct {
        const char *type, *field, *def, *formula;
    } defs[] = {
        {"FCdss3", "STADATE", "Today()", ""},
        {"FCdss3", "PRODVKI", "P1", ""},
        {"FCdss3", "ORDVKI", "O1", ""},
        {"FCdss3", "QTY", "", "OLDQTY=:QTY *2 ;Cds1!QJMOD=SumList(QTY);"},
        // Another table type's row of the same field is not the formula under the filter.
        {"FCdss", "QTY", "", "OLDQTY=999 ;"},
    };
    for (const auto &r : defs) {
        cds.append();
        cds.fieldByName(QStringLiteral("FTableType")).setAsString(QString::fromUtf8(r.type));
        cds.fieldByName(QStringLiteral("FFiled")).setAsString(QString::fromUtf8(r.field));
        cds.fieldByName(QStringLiteral("Fdefault")).setAsString(QString::fromUtf8(r.def));
        cds.fieldByName(QStringLiteral("FLookUpFileds")).setAsString(QString::fromUtf8(r.formula));
        cds.post();
    }
    mrp.Cds1().createDataSet({{"QJMOD", vk::FieldType::Float}});
    mrp.Cds1().append();
    vk::DataSet &rows = *mrp.DetailDataSet(QStringLiteral("Cdss3"));
    rows.createDataSet({{"STADATE", vk::FieldType::DateTime},
                        {"PRODVKI", vk::FieldType::String, 20},
                        {"ORDVKI", vk::FieldType::String, 20},
                        {"QTY", vk::FieldType::Float},
                        {"OLDQTY", vk::FieldType::Float}});
    rows.append();
    rows.fieldByName(QStringLiteral("QTY")).setValue(vk::Variant(3.0));
    rows.fieldByName(QStringLiteral("ORDVKI")).setAsString(QStringLiteral("kept"));
    rows.post();
    mrp.BindDataSetHandlers();
    mrp.show();

    rows.first();
    rows.edit();
    rows.fieldByName(QStringLiteral("QTY")).setValue(vk::Variant(4.0));
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? std::string() : boxes.front().toStdString());
    EXPECT_FALSE(rows.fieldByName(QStringLiteral("STADATE")).isNull()); // the server date
    EXPECT_EQ(rows.fieldByName(QStringLiteral("PRODVKI")).asString(), QStringLiteral("P1"));
    EXPECT_EQ(rows.fieldByName(QStringLiteral("ORDVKI")).asString(), QStringLiteral("kept"));
    EXPECT_DOUBLE_EQ(rows.fieldByName(QStringLiteral("OLDQTY")).asFloat(), 8);
    EXPECT_DOUBLE_EQ(mrp.Cds1().fieldByName(QStringLiteral("QJMOD")).asFloat(), 4);
    // The field change leaves the definitions filtered to the changed table type.
    EXPECT_TRUE(cds.filtered());
    EXPECT_EQ(cds.recordCount(), 4);
}

// A server date that comes back empty is asked for again; when none comes the field stays empty and
// the user is told once.
TEST_F(MrpRoad, ALostServerDateIsAskedAgain)
{
    struct Flaky : TKQW {
        int lost = 0, asked = 0;
        double GetServerDate() override { return ++asked <= lost ? 0 : 46000; }
        double GetServerDateTime() override { return ++asked <= lost ? 0 : 46000.5; }
    };
    const struct {
        const char *def;
        int lost;
        double when; // 0: left empty
    } cases[] = {{"Today()", 1, 46000}, {"Now()", 2, 46000.5}, {"Today()", 3, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.def) + " lost " + std::to_string(c.lost));
        boxes.clear();
        Flaky proxy;
        proxy.lost = c.lost;
        TFMRP mrp(proxy);
        vk::DataSet &cds = mrp.AddDataSet(QStringLiteral("CDS"));
        cds.createDataSet({{"FTableType", vk::FieldType::String, 20},
                           {"FFiled", vk::FieldType::String, 50},
                           {"Fdefault", vk::FieldType::String, 50}});
        cds.appendRecord({vk::Variant(QStringLiteral("FCdss3")), vk::Variant(QStringLiteral("STADATE")),
                          vk::Variant(QString::fromLatin1(c.def))});
        vk::DataSet &rows = *mrp.DetailDataSet(QStringLiteral("Cdss3"));
        rows.createDataSet({{"STADATE", vk::FieldType::DateTime}});
        mrp.BindDataSetHandlers();
        rows.append();
        const vk::Field &start = rows.fieldByName(QStringLiteral("STADATE"));
        EXPECT_EQ(start.isNull() ? 0.0 : start.value().toOleDate(), c.when);
        EXPECT_EQ(boxes.size(), c.when == 0 ? 1u : 0u);
        rows.post();
        // The next row asks again: the server may answer by now.
        rows.append();
        EXPECT_FALSE(rows.fieldByName(QStringLiteral("STADATE")).isNull());
        EXPECT_EQ(boxes.size(), c.when == 0 ? 1u : 0u);
        rows.cancel();
    }
}

// The header's "Today()" default of an MRP window opened from its task: a lost answer is asked
// again; when none comes the field stays empty (not 1899-12-30) and the user is told once.
TEST_F(MrpRoad, TheHeadersTodayDefaultAsksAgainWhenAnAnswerIsLost)
{
    // A server whose next `lost` date answers come back empty, as when a reply is lost.
    struct LosingDates : TKQW {
        int lost = 0;
        double GetServerDate() override { return lost > 0 && lost-- > 0 ? 0 : TKQW::GetServerDate(); }
    };
    Sql(QStringLiteral("DEMOSYS"),
        QStringLiteral("INSERT INTO TClassBillEntry (FID, FIndex, FTableType, FFiled, FFiledDesc, FDataType, FHeight, "
                       "FDataLong, FEnabled, FIsEditer, FIsEdit, FIsList, FIsSrurceList, FRequired, FIsSetFiled, "
                       "Fdefault) VALUES (225, 6, N'FTableName', N'PLANDATE', N'计划日期', N'DateTime', 23, 80, 1, 1, "
                       "1, 1, 0, 0, 0, N'Today()')"));
    Sql(QStringLiteral("DEMODATA"), QStringLiteral("ALTER TABLE MRPPlan ADD PLANDATE datetime NULL"));
    const QString untold = QStringLiteral(u"取不到服务器日期，日期默认值没有填写。");
    for (const int lost : {1, 3}) {
        SCOPED_TRACE("lost " + std::to_string(lost));
        boxes.clear();
        mrpRuns = 0;
        auto *losing = new LosingDates;
        Desktop d = NewDesktop(losing);
        const double today = losing->GetServerDate();
        ASSERT_GT(today, 0);
        vk::Variant planned;
        onMrp = [&](TFMRP &mrp) {
            if (const vk::Field *f = mrp.Cds1().findField(QStringLiteral("PLANDATE")))
                planned = f->value();
            QTest::mouseClick(Button(mrp.ToolBar1, mrp.ActClose), Qt::LeftButton);
        };
        WithTask(d, [&](TFBILL &bill) {
            losing->lost = lost;
            QTest::mouseClick(Button(bill.ToolBar1, bill.Action(QStringLiteral("ActMrp"))), Qt::LeftButton);
        });
        ASSERT_EQ(mrpRuns, 1);
        if (lost < 3) {
            EXPECT_EQ(planned.isNullOrUnassigned() ? 0.0 : planned.toOleDate(), today);
        } else {
            EXPECT_TRUE(planned.isNullOrUnassigned()) << planned.toString().toStdString();
        }
        EXPECT_EQ(std::count(boxes.begin(), boxes.end(), untold), lost < 3 ? 0 : 1);
    }
}

TEST_F(MrpRoad, TheSixtyFirstNewKeyFetchesASecondBatch)
{
    Desktop d = NewDesktop();
    TFMRP mrp(*d.proxy);
    mrp.FGuidPool.clear();
    QStringList keys;
    for (int i = 0; i < 60; ++i)
        keys << mrp.NextGuid();
    EXPECT_TRUE(mrp.FGuidPool.isEmpty());
    keys << mrp.NextGuid();
    EXPECT_EQ(mrp.FGuidPool.size(), 59);
    keys.removeDuplicates();
    EXPECT_EQ(keys.size(), 61);
    EXPECT_FALSE(keys.contains(QString()));
}

} // namespace

#include "rules/MrpDelete.h"
#include "rules/RuleCommands.h"
#include "rules/RuleHost.h"

namespace {

// The window the delete runs in: its definitions and server.
class DeleteHost : public RuleHost {
public:
    DeleteHost(vk::DataSet &cds, TKQW &proxy)
        : cds_(cds)
        , proxy_(proxy)
    {}
    vk::DataSet *DefinitionDataSet() override { return &cds_; }
    TKQW *Server() override { return &proxy_; }

private:
    vk::DataSet &cds_;
    TKQW &proxy_;
};

TEST_F(MrpRoad, DeletingTheTaskDeletesItsMrpDocumentWithTheBatch)
{
    Desktop d = NewDesktop();
    WithTask(d, [&](TFBILL &bill) {
        RunAndSave();
        QTest::mouseClick(Button(bill.ToolBar1, bill.Action(QStringLiteral("ActMrp"))), Qt::LeftButton);
        ASSERT_EQ(Count(QStringLiteral("select count(*) from MRPPlan where VKI='") + Task + "'"), 1);

        vk::DataSet &cds = *bill.FindDataSet(QStringLiteral("CDS"));
        const QByteArray own = cds.data();
        vk::DataSet copy;
        copy.setData(own);
        DeleteHost host(cds, *d.proxy);
        QString notices;
        RuleRun run;
        run.ModuleNumber = TaskModule;
        run.Action = QStringLiteral(u"删除");
        run.Key = Task;
        run.Host = &host;
        run.Definitions = &copy;
        run.Notices = &notices;
        ASSERT_TRUE(MRPDelete(run, QString()));
        const QStringList statements = run.Statements.split(QLatin1Char('\r'), Qt::SkipEmptyParts);
        ASSERT_EQ(statements.size(), 3) << run.Statements.toStdString();
        // The lines first (last table first), the header last; text keys quoted.
        EXPECT_EQ(statements[0], QStringLiteral("delete from MRPPlanResult where  MASVKI = '") + Task + "'");
        EXPECT_EQ(statements[1], QStringLiteral("delete from MRPPlanEntry where  MASVKI = '") + Task + "'");
        EXPECT_EQ(statements[2], QStringLiteral("delete from MRPPlan where VKI='") + Task + "'");
        // Nothing is gone before the caller's batch runs.
        EXPECT_EQ(Count(QStringLiteral("select count(*) from MRPPlan where VKI='") + Task + "'"), 1);
        EXPECT_EQ(cds.data(), own);
        Sql(QStringLiteral("DEMODATA"), run.Statements);
        EXPECT_EQ(Count(QStringLiteral("select count(*) from MRPPlanEntry where MASVKI='") + Task + "'"), 0);
        EXPECT_EQ(Count(QStringLiteral("select count(*) from MRPPlan where VKI='") + Task + "'"), 0);
    });
}

} // namespace

namespace {

// Clicks a title of the main window's menu bar, then the item of that caption in its menu.
void ClickMenu(TFMain &main, const QString &title, const QString &item)
{
    QMenuBar *bar = main.menuBar();
    QAction *group = nullptr;
    for (QAction *a : bar->actions())
        if (a->text() == title)
            group = a;
    ASSERT_TRUE(group && group->menu()) << title.toStdString();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(group).center());
    QMenu *menu = group->menu();
    ASSERT_TRUE(menu->isVisible()) << title.toStdString();
    for (QAction *a : menu->actions())
        if (a->text() == item) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
            return;
        }
    FAIL() << item.toStdString();
}

TFChild *ActiveList(TFMain &main)
{
    QMdiSubWindow *sub = main.MdiArea->activeSubWindow();
    return sub ? qobject_cast<TFChild *>(sub->widget()) : nullptr;
}

void Activate(QWidget &w)
{
    w.show();
    w.activateWindow();
    EXPECT_TRUE(WaitForActiveWindow(&w));
}

// The demo from its menu as a user works it: 物料需求计划's list opens; the audited task's
// "运行MRP" runs with 不计库存 chosen, "转入" and "保存"; the plan shows in its list; a new
// 采购订单 pulls the bought results with its own "运行MRP" and is saved.
TEST_F(MrpRoad, FromTheMenuThroughTheRunToASavedPurchaseOrder)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    auto told = [&] { return QStringList(boxes.begin(), boxes.end()).join(QLatin1Char('|')).toStdString(); };

    ClickMenu(main, QStringLiteral(u"生产管理"), QStringLiteral(u"物料需求计划"));
    TFChild *plans = ActiveList(main);
    ASSERT_NE(plans, nullptr) << told();
    ASSERT_TRUE(WaitFor([&] { return plans->Cds1.active(); })) << told();
    EXPECT_TRUE(boxes.empty()) << told();
    EXPECT_EQ(plans->Cds1.recordCount(), 0);

    ClickMenu(main, QStringLiteral(u"生产管理"), QStringLiteral(u"生产任务单"));
    TFChild *tasks = ActiveList(main);
    ASSERT_NE(tasks, nullptr);
    ASSERT_TRUE(WaitFor([&] { return tasks->Cds1.active(); }));
    ASSERT_TRUE(LocateKey(tasks->Cds1, Task));
    onMrp = [&](TFMRP &mrp) {
        Activate(mrp);
        auto *mode = mrp.findChild<vk::DbComboBox *>(QStringLiteral("TE3"));
        ASSERT_NE(mode, nullptr);
        mode->setFocus();
        QTest::keyClick(mode, Qt::Key_End); // 不计库存
        QTest::keyClick(mode, Qt::Key_Tab);
        EXPECT_EQ(mrp.Cds1().fieldByName(QStringLiteral("KStorMode")).asInteger(), 2);
        QTest::mouseClick(Button(mrp.ToolBar1, mrp.ActExpot), Qt::LeftButton);
        QTest::mouseClick(Button(mrp.ToolBar1, mrp.ActSave), Qt::LeftButton);
    };
    onTask = [&](TFBILL &bill) {
        Activate(bill);
        QAction *run = bill.Action(QStringLiteral("ActMrp"));
        ASSERT_TRUE(run->isVisible());
        QTest::mouseClick(Button(bill.ToolBar1, run), Qt::LeftButton);
    };
    QTest::mouseClick(ListButton(*tasks, QStringLiteral(u"修改")), Qt::LeftButton);
    ASSERT_EQ(mrpRuns, 1) << told();
    EXPECT_EQ(Saved(), 1) << told();
    // The plan's total is the results' total, and every result row has its added quantity.
    const qint64 results = Count(QStringLiteral("select count(*) from MRPPlanResult where MASVKI='") + Task + "'");
    ASSERT_GT(results, 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MRPPlan where VKI='") + Task +
                    QStringLiteral("' and ABS(PLANTOTAL - (select SUM(QTY) from MRPPlanResult where MASVKI='") + Task +
                    QStringLiteral("')) < 0.001")),
              1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MRPPlanResult where MASVKI='") + Task +
                    QStringLiteral("' and (ADDQTY IS NULL or ABS(ADDQTY - (QTY - MRPQTY)) > 0.001)")),
              0);

    // The plans' list shows the run's result rows.
    main.MdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(plans->parentWidget()));
    QToolButton *query = ListButton(*plans, QStringLiteral(u"查询"));
    ASSERT_NE(query, nullptr);
    QTest::mouseClick(query, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return plans->Cds1.recordCount() == results; })) << plans->Cds1.recordCount();
    // A plan opens from its list with its result rows.
    int planRows = -1;
    onTask = [&](TFBILL &plan) { planRows = plan.DetailDataSet(QStringLiteral("Cdss3"))->recordCount(); };
    boxes.clear();
    QTest::mouseClick(ListButton(*plans, QStringLiteral(u"修改")), Qt::LeftButton);
    EXPECT_EQ(planRows, results) << told();

    ClickMenu(main, QStringLiteral(u"采购管理"), QStringLiteral(u"采购订单"));
    TFChild *orders = ActiveList(main);
    ASSERT_NE(orders, nullptr);
    ASSERT_TRUE(WaitFor([&] { return orders->Cds1.active(); }));
    QString key;
    int pulled = 0;
    onTask = [&](TFBILL &order) {
        Activate(order);
        // The supplier's code typed, picked from the list that opens and the field left by Tab.
        const auto combos = order.findChildren<vk::DbLookupCombo *>();
        const auto supplier = std::find_if(combos.begin(), combos.end(), [](vk::DbLookupCombo *e) {
            return e->fieldName() == QLatin1String("FSupplier");
        });
        ASSERT_NE(supplier, combos.end());
        (*supplier)->setFocus();
        QTest::keyClicks(*supplier, QStringLiteral("S025"));
        QTest::keyClick(*supplier, Qt::Key_Return);
        QTest::keyClick(*supplier, Qt::Key_Return);
        QTest::keyClick(*supplier, Qt::Key_Tab);
        EXPECT_EQ(order.Cds1().fieldByName(QStringLiteral("FSupplier")).asString(), QStringLiteral("S025"));
        QAction *pull = order.Action(QStringLiteral("ActMRP2"));
        ASSERT_TRUE(pull->isVisible());
        QTest::mouseClick(Button(order.ToolBar1, pull), Qt::LeftButton);
        // Again: the same lines, not twice.
        QTest::mouseClick(Button(order.ToolBar1, pull), Qt::LeftButton);
        pulled = order.DetailDataSet(QStringLiteral("Cdss"))->recordCount();
        boxes.clear();
        QTest::mouseClick(Button(order.ToolBar1, order.Action(QStringLiteral("ActSave"))), Qt::LeftButton);
        key = order.Cds1().fieldByName(QStringLiteral("VKI")).asString();
    };
    QTest::mouseClick(ListButton(*orders, QStringLiteral(u"添加")), Qt::LeftButton);
    EXPECT_EQ(Saved(), 1) << told();
    // Bought: I0001, I0002, I0004, I0005, I0006, I0008, each line the results' total of its item.
    EXPECT_EQ(pulled, 6);
    ASSERT_FALSE(key.isEmpty());
    EXPECT_EQ(Count(QStringLiteral("select count(*) from POOrder where VKI='") + key + "' and FSupplier='S025'"), 1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from POOrderEntry where MASVKI='") + key + "'"), 6);
    EXPECT_EQ(
        Count(QStringLiteral("select count(*) from POOrderEntry e where e.MASVKI='") + key +
              QStringLiteral("' and ABS(e.FQty - (select SUM(r.QTY) from MRPPlanResult r where r.SUBVKI = e.FItem "
                             "and r.FTYPE = 1)) < 0.001")),
        6);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from POOrderEntry where MASVKI='") + key +
                    QStringLiteral("' and FItem='I0006' and FQty=30")),
              1);
}

} // namespace

namespace {

TEST_F(MrpRoad, StockIsOnHandPlusOpenPurchaseOrders)
{
    // Nothing in stock or on order but I0006: 10 in stock and 5 on order against a need of 30.
    Sql(QStringLiteral("DEMODATA"),
        QStringLiteral(
            "DELETE FROM ICInventory\nUPDATE Item SET FOnOrderQty = 0\n"
            "INSERT INTO ICInventory (VKI, FStock, FMaterialID, FBatchNo, FQty) VALUES (NEWID(), 'W01', 'I0006', 'M1', 10)\n"
            "UPDATE Item SET FOnOrderQty = 5 WHERE FNumber = 'I0006'"));
    Desktop d = NewDesktop();
    WithTask(d, [&](TFBILL &bill) {
        double allocated = -1;
        onMrp = [&](TFMRP &mrp) {
            mrp.Cds1().fieldByName(QStringLiteral("KStorMode")).setValue(vk::Variant(1));
            QTest::mouseClick(Button(mrp.ToolBar1, mrp.ActExpot), Qt::LeftButton);
            vk::DataSet &rows = *mrp.DetailDataSet(QStringLiteral("Cdss"));
            if (rows.locate(QStringLiteral("SUBVKI"), vk::Variant(QStringLiteral("I0006"))))
                allocated = rows.fieldByName(QStringLiteral("KQTY")).asFloat();
            QTest::mouseClick(Button(mrp.ToolBar1, mrp.ActSave), Qt::LeftButton);
        };
        QTest::mouseClick(Button(bill.ToolBar1, bill.Action(QStringLiteral("ActMrp"))), Qt::LeftButton);
        EXPECT_DOUBLE_EQ(allocated, 15);
        EXPECT_DOUBLE_EQ(ResultQty("I0006"), 15);
    });
}

} // namespace

// A plan quantity typed into the results and left by any key or click a user leaves a cell by is
// the one saved, with what its formulas wrote on its own row; "保存" on the toolbar takes the focus
// from no editor, so it must hand the open cell's text over itself.
TEST_F(MrpRoad, ATypedPlanQuantityIsKeptHoweverTheCellIsLeft)
{
    enum class Leave { Enter, Tab, BackTab, Down, Up, ClickLine, ClickSave };
    const std::pair<Leave, const char *> ways[] = {
        {Leave::Enter, "Enter"},         {Leave::Tab, "Tab"}, {Leave::BackTab, "Shift+Tab"},
        {Leave::Down, "Down"},           {Leave::Up, "Up"},   {Leave::ClickLine, "click on a line"},
        {Leave::ClickSave, "click 保存"}};
    Desktop d = NewDesktop();
    int n = 0;
    for (const auto &[way, name] : ways) {
        SCOPED_TRACE(name);
        const QString typed = QString::number(600 + ++n);
        WithTask(d, [&](TFBILL &bill) {
            onMrp = [&](TFMRP &mrp) {
                ASSERT_TRUE(ShowAndTransfer(mrp));
                vk::DataGrid &grid = *mrp.FCdss3;
                ASSERT_GE(grid.model()->rowCount(), 2);
                grid.setFocus();
                ASSERT_TRUE(WaitFor([&] { return grid.hasFocus(); }));
                // The second row: Up and Down both leave for another row.
                grid.setCurrentCell(1, grid.columns().indexOfField(QStringLiteral("QTY")));
                for (QChar c : typed)
                    QTest::keyClick(KeyTarget(grid), c.toLatin1());
                switch (way) {
                case Leave::Enter: QTest::keyClick(KeyTarget(grid), Qt::Key_Return); break;
                case Leave::Tab: QTest::keyClick(KeyTarget(grid), Qt::Key_Tab); break;
                case Leave::BackTab: QTest::keyClick(KeyTarget(grid), Qt::Key_Backtab, Qt::ShiftModifier); break;
                case Leave::Down: QTest::keyClick(KeyTarget(grid), Qt::Key_Down); break;
                case Leave::Up: QTest::keyClick(KeyTarget(grid), Qt::Key_Up); break;
                case Leave::ClickLine:
                    QTest::mouseClick(
                        grid.viewport(), Qt::LeftButton, {},
                        grid.visualRect(grid.model()->index(0, grid.columns().indexOfField(QStringLiteral("QTY"))))
                            .center());
                    break;
                case Leave::ClickSave: break;
                }
                QCoreApplication::processEvents();
                QTest::mouseClick(Button(mrp.ToolBar1, mrp.ActSave), Qt::LeftButton);
            };
            QTest::mouseClick(Button(bill.ToolBar1, bill.Action(QStringLiteral("ActMrp"))), Qt::LeftButton);
            onMrp = {};
        });
        EXPECT_EQ(Count(QStringLiteral("select count(*) from MRPPlanResult where MASVKI='") + Task +
                        QStringLiteral("' and QTY=") + typed +
                        QStringLiteral(" and ABS(ADDQTY - (QTY - MRPQTY)) < 0.001")),
                  1);
    }
}

// Walking down from the MRP window opened by 运行MRP, as an assistive tool does: every editor of
// its header, a result's quantity cell and a requirement's in the tree, each opened by a click and
// F2, are met, each known by its caption.
TEST_F(MrpRoad, EveryEditorOfTheWindowIsInTheTreeByItsCaption)
{
    Desktop d = NewDesktop();
    WithTask(d, [&](TFBILL &bill) {
        QStringList wrong;
        QString cellName, title, treeName;
        int editors = 0;
        onMrp = [&](TFMRP &mrp) {
            ASSERT_TRUE(ShowAndTransfer(mrp));
            wrong << vk::test::UnnamedEditors(&mrp, &editors);
            vk::DataGrid &grid = *mrp.FCdss3;
            const QModelIndex cell = grid.model()->index(0, grid.columns().indexOfField(QStringLiteral("QTY")));
            static_cast<QAbstractItemView &>(grid).scrollTo(cell);
            QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(cell).center());
            QTest::keyClick(&grid, Qt::Key_F2);
            QWidget *editor = QApplication::focusWidget();
            ASSERT_TRUE(editor && editor != &grid);
            title = grid.model()->headerData(cell.column(), Qt::Horizontal).toString();
            cellName = vk::test::BareCaption(
                vk::test::AccessibleCaption(vk::test::AccessibleTree(&mrp).objects.value(editor)));
            wrong << vk::test::UnnamedEditors(&mrp);
            QTest::keyClick(editor, Qt::Key_Escape);
            // The requirement tree edits in place through the grid's editors: the open editor is
            // met inside its cell, by its column's title; Tab leaves it for the next cell's.
            MrpTreeView &tree = *mrp.MT1;
            const int qty = mrp.FCdss->columns().indexOfField(QStringLiteral("QTY"));
            const QModelIndex node = tree.treeModel().index(0, qty);
            tree.scrollTo(node);
            QTRY_VERIFY(tree.viewport()->height() > 0);
            QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualRect(node).center());
            QTest::keyClick(&tree, Qt::Key_F2);
            QWidget *treeEditor = QApplication::focusWidget();
            ASSERT_TRUE(treeEditor && tree.isAncestorOf(treeEditor));
            const vk::test::AccessibleTree walked(&mrp);
            QAccessibleInterface *met = walked.objects.value(treeEditor);
            ASSERT_TRUE(met) << "the tree's open editor is not met walking down";
            treeName = vk::test::BareCaption(vk::test::AccessibleCaption(met));
            int holders = 0;
            for (QAccessibleInterface *part : walked.parts)
                if (part->childCount() == 1 && part->child(0)->object() == treeEditor) {
                    ++holders;
                    EXPECT_EQ(part->role(), QAccessible::TreeItem);
                    ASSERT_TRUE(part->tableCellInterface());
                    EXPECT_EQ(part->tableCellInterface()->columnIndex(), qty);
                    EXPECT_EQ(part->tableCellInterface()->rowIndex(), 0);
                }
            EXPECT_EQ(holders, 1);
            wrong << vk::test::UnnamedEditors(&mrp);
            QTest::keyClick(treeEditor, Qt::Key_Tab);
            wrong << vk::test::UnnamedEditors(&mrp);
            if (QWidget *next = QApplication::focusWidget(); next && next != &tree && tree.isAncestorOf(next))
                QTest::keyClick(next, Qt::Key_Escape);
            QTest::mouseClick(Button(mrp.ToolBar1, mrp.ActClose), Qt::LeftButton);
        };
        QTest::mouseClick(Button(bill.ToolBar1, bill.Action(QStringLiteral("ActMrp"))), Qt::LeftButton);
        ASSERT_EQ(mrpRuns, 1);
        EXPECT_GE(editors, 1);
        EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QStringLiteral(" | ")).toStdString();
        EXPECT_FALSE(title.isEmpty());
        EXPECT_EQ(cellName, vk::test::BareCaption(title));
        EXPECT_EQ(treeName, QStringLiteral(u"净需求"));
    });
}

namespace {

struct MrpSpoil {
    const char *what;
    const char *sql; // on the MRP module's definition, before the desktop logs in
    bool opens;      // the window still opens and the plan is saved
};
void PrintTo(const MrpSpoil &s, std::ostream *os)
{
    *os << s.what;
}

const MrpSpoil MrpSpoils[] = {
    {"a line lookup whose key field is gone",
     "UPDATE TClassBillEntry SET FKeyFiled = N'FNoKey' WHERE FID = 225 AND FTableType = N'FCdss' AND FIndex = 5", true},
    {"a line lookup whose drop-down names a missing field",
     "UPDATE TClassBillEntry SET FLookUpFileds = N'FNumber;FNoSuch' WHERE FID = 225 AND FTableType = N'FCdss' AND "
     "FIndex = 5",
     true},
    {"a header field the table lacks",
     "UPDATE TClassBillEntry SET FFiled = N'FNoSuch' WHERE FID = 225 AND FTableType = N'FTableName' AND FFiled = "
     "N'QJMOD'",
     true},
    {"a line link naming a missing field", "UPDATE TClassBill SET FCdssIndexField = N'FNoSuch' WHERE FID = 225", false},
    {"the result table missing", "UPDATE TClassBill SET FCdss3 = N'NoSuchResult' WHERE FID = 225", false},
};

class SpoiledMrp : public MrpRoad, public ::testing::WithParamInterface<MrpSpoil> {};

} // namespace

// "运行MRP" over a spoiled MRP definition: the window opens and the plan is saved, or no window
// opens and a box names the MRP module and why, the task neither planned nor saved; the task's
// window still takes the next click.
TEST_P(SpoiledMrp, TheRunWorksOrSaysWhichModuleFailedAndWritesNothing)
{
    Sql(QStringLiteral("DEMOSYS"), QString::fromUtf8(GetParam().sql));
    Desktop d = NewDesktop();
    WithTask(d, [&](TFBILL &bill) {
        RunAndSave();
        QTest::mouseClick(Button(bill.ToolBar1, bill.Action(QStringLiteral("ActMrp"))), Qt::LeftButton);
        if (GetParam().opens) {
            EXPECT_EQ(mrpRuns, 1);
            EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral(u"保存成功！")});
            EXPECT_EQ(Count(QStringLiteral("select count(*) from MRPPlan where VKI='") + Task + "'"), 1);
            return;
        }
        EXPECT_EQ(mrpRuns, 0);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(
            boxes.front().startsWith(QStringLiteral(u"系统模块Zelvo0605 物料需求计划配置错误请与系统管理员联系！\r")))
            << boxes.front().toStdString();
        EXPECT_EQ(Saved(), 0);
        EXPECT_EQ(Count(QStringLiteral("select count(*) from MRPPlan where VKI='") + Task + "'"), 0);
        EXPECT_EQ(Count(QStringLiteral("select count(*) from MRPPlanEntry where MASVKI='") + Task + "'"), 0);
        EXPECT_TRUE(bill.isVisible());
        EXPECT_FALSE(bill.TryBeginBusy());
        bill.EndBusy();
    });
}

INSTANTIATE_TEST_SUITE_P(OneRowSpoiled, SpoiledMrp, ::testing::ValuesIn(MrpSpoils),
                         [](const ::testing::TestParamInfo<MrpSpoil> &info) {
                             return "Case" + std::to_string(info.index);
                         });
