// A tree query (物料类别结构, the item classes by their parent class) opened from the module bar:
// its rows shown as a tree in the grid's place, nodes opened and closed by the user, a second run
// with another class showing the new tree, parent cycles shown once, and the export of its rows,
// checked against the class table.
#include "QueryWindowsFixture.h"

#include "exchange/SheetData.h"
#include "exchange/WorkbookReader.h"
#include "grid/GridColumns.h"
#include "grid/GridTree.h"
#include "shell/ModuleBar.h"
#include "support/ActiveWindow.h"

#include <QComboBox>
#include <QHeaderView>
#include <QTest>

#include <functional>

namespace {

class QueryTree : public QueryWindows {
protected:
    // Answers the class parameter with this class number (every class when empty).
    std::unique_ptr<vk::ScopedModalHook> AnswerClass(const QString &classNo)
    {
        return std::make_unique<vk::ScopedModalHook>(
            [this, classNo](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
                if (r.box) {
                    boxes.push_back(r.box->text);
                    return vk::ModalResult::Ok;
                }
                auto *dialog = qobject_cast<TFTReport *>(r.form);
                if (!dialog) {
                    // A row's module opened over the list.
                    if (auto *sub = r.form ? r.form->findChild<TFChild *>() : nullptr) {
                        subCaption = sub->windowTitle();
                        WaitFor([&] { return sub->Cds1.active(); });
                        subItems = sub->Cds1.active() ? sub->Cds1.recordCount() : -1;
                    }
                    return vk::ModalResult::Cancel;
                }
                ++dialogs;
                if (auto *edit = dialog->findChild<QComboBox *>(QStringLiteral("ClassNo")))
                    edit->setCurrentText(classNo);
                dialog->ActSave->trigger();
                return dialog->modalResult();
            });
    }

    void TearDown() override
    {
        main.reset();
        params.reset();
        QueryWindows::TearDown();
    }

    // A desktop's main window in front, and 物料类别结构 opened from its module bar for every class.
    TFChild *OpenTreeQuery()
    {
        d = NewDesktop();
        main = std::make_unique<TFMain>(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
        main->show();
        main->activateWindow();
        if (!WaitForActiveWindow(main.get()))
            return nullptr;
        params = AnswerClass(QString());
        QToolButton *button = BarButton(*main->mxOutlookBarPro1, QStringLiteral("Zelvo0409"));
        if (!button)
            return nullptr;
        QTest::mouseClick(button, Qt::LeftButton);
        TFChild *list = nullptr;
        WaitFor([&] {
            QMdiSubWindow *sub = main->MdiArea->activeSubWindow();
            list = sub ? qobject_cast<TFChild *>(sub->widget()) : nullptr;
            return list && list->Cds1.active();
        });
        return list;
    }

    // The node of a class among the children of `under`; invalid when none.
    static QModelIndex NodeOf(const vk::GridTreeModel &m, const QString &classNo, const QModelIndex &under = {})
    {
        for (int r = 0; r < m.rowCount(under); ++r)
            if (Text(m, m.index(r, 0, under)) == classNo)
                return m.index(r, 0, under);
        return {};
    }

    static QString Text(const vk::GridTreeModel &m, const QModelIndex &node, int column = 0)
    {
        return m.index(node.row(), column, node.parent()).data().toString();
    }

    // The tree as "class>parent" lines, each node under the node shown above it, in tree order.
    static QStringList Shape(const vk::GridTreeModel &m)
    {
        QStringList out;
        std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &at) {
            for (int r = 0; r < m.rowCount(at); ++r) {
                const QModelIndex child = m.index(r, 0, at);
                out << Text(m, child) + QLatin1Char('>') + (at.isValid() ? Text(m, at) : QString());
                walk(child);
            }
        };
        walk({});
        return out;
    }

    // The same lines from the class table: a class under its parent when the parent is among the
    // rows the query gave, else at the top.
    QStringList ExpectedShape(TKQW &proxy, const QString &where)
    {
        const QString sql =
            QStringLiteral("select c.FNumber + '>' + case when exists (select 1 from ItemClass p where p.FNumber = "
                           "c.FParent and (") +
            QString(where).replace(QStringLiteral("c."), QStringLiteral("p.")) +
            QStringLiteral(")) then c.FParent else '' end from ItemClass c where ") + where;
        QStringList out;
        const vk::Variant rows = proxy.OpenDataDB(COMPANIES, sql);
        vk::DataSet ds;
        ds.setData(rows.toBytes());
        for (int i = 0; i < ds.recordCount(); ++i)
            out << ds.valueAt(ds.rowAt(i), 0).toString();
        return out;
    }

    Desktop d;
    std::unique_ptr<TFMain> main;
    std::unique_ptr<vk::ScopedModalHook> params;
    QString subCaption;
    int subItems = -1;

    static QStringList Sorted(QStringList list)
    {
        list.sort();
        return list;
    }
};

} // namespace

TEST_F(QueryTree, TheClassTreeOpensClosesAndShowsTheTreeOfTheNextRun)
{
    // The user's layout: 类别名称 wider, 上级类别 hidden.
    Sql("DEMODATA",
        QStringLiteral(u"INSERT INTO GridSeting (UserID, Moduleid, FromType, GridName, FieldName, DisplayName, "
                       u"FIndex, FWidth, ColIndex, UserRight, FDisplay) VALUES ('AD', 'Zelvo0409', N'查询分析', "
                       u"'DBGridEh1', 'FName', N'类别名称', 1, 200, 1, 1, 1), ('AD', 'Zelvo0409', N'查询分析', "
                       u"'DBGridEh1', 'FParent', N'上级类别', 2, 80, 2, 1, 0)"));
    TFChild *list = OpenTreeQuery();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(boxes.empty()) << boxes.back().toStdString();
    ASSERT_NE(list->ME, nullptr);
    vk::GridTreeView &tree = *list->ME;
    const vk::GridTreeModel &m = tree.treeModel();
    ASSERT_TRUE(WaitFor([&] { return tree.isVisible(); }));
    EXPECT_FALSE(list->DBGridEh1->isVisible());

    // Every class once, under its parent; top classes have none. The nodes start closed.
    const int classes = d.proxy->GetVarDB(COMPANIES, "select count(*) from ItemClass").toInt();
    ASSERT_EQ(list->Cds1.recordCount(), classes);
    EXPECT_EQ(Sorted(Shape(m)), Sorted(ExpectedShape(*d.proxy, QStringLiteral("1=1"))));
    EXPECT_EQ(m.rowCount(),
              d.proxy->GetVarDB(COMPANIES, "select count(*) from ItemClass where isnull(FParent,'')=''").toInt());
    // Titles and widths of the stored query's columns, as the user's layout has them.
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral(u"类别名称"));
    EXPECT_EQ(tree.header()->sectionSize(0), 100 * list->FFontRatio / 100);
    EXPECT_EQ(tree.header()->sectionSize(1), 200);
    EXPECT_TRUE(tree.isColumnHidden(2));
    EXPECT_FALSE(tree.isColumnHidden(3));

    // The user opens 原材料 by its mark and closes it with the left arrow key.
    const QModelIndex raw = NodeOf(m, QStringLiteral("01"));
    ASSERT_TRUE(raw.isValid());
    EXPECT_FALSE(tree.isExpanded(raw));
    const QRect cell = tree.visualRect(raw);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {},
                      QPoint(cell.left() - tree.indentation() / 2, cell.center().y()));
    EXPECT_TRUE(tree.isExpanded(raw));
    EXPECT_EQ(m.rowCount(raw),
              d.proxy->GetVarDB(COMPANIES, "select count(*) from ItemClass where FParent='01'").toInt());
    tree.setFocus();
    tree.setCurrentIndex(raw);
    // The tree's current node is the list's current row.
    EXPECT_EQ(list->Cds1.fieldByName(QStringLiteral("FNumber")).asString(), QStringLiteral("01"));
    QTest::keyClick(tree.viewport(), Qt::Key_Left);
    EXPECT_FALSE(tree.isExpanded(raw));

    // Another class: that class and the classes under it; a class whose parent is not among
    // the rows stands at the top.
    for (const QString &no : {QStringLiteral("05"), QStringLiteral("02")}) {
        SCOPED_TRACE(no.toStdString());
        params = AnswerClass(no);
        ListButton(*list, QStringLiteral(u"查询"))->click();
        const QString where = QStringLiteral("c.FNumber='%1' or c.FParent='%1'").arg(no);
        const int rows = d.proxy->GetVarDB(COMPANIES, "select count(*) from ItemClass c where " + where).toInt();
        ASSERT_TRUE(WaitFor([&] { return list->Cds1.recordCount() == rows && m.rowCount() > 0; }));
        EXPECT_EQ(Sorted(Shape(m)), Sorted(ExpectedShape(*d.proxy, where)));
        EXPECT_EQ(m.rowCount(), 1);
        EXPECT_EQ(Text(m, m.index(0, 0)), no);
    }

    // The export writes the rows under the column titles.
    params = AnswerClass(QString());
    ListButton(*list, QStringLiteral(u"查询"))->click();
    ASSERT_TRUE(WaitFor([&] { return list->Cds1.recordCount() == classes; }));
    ListButton(*list, QStringLiteral(u"导出"))->click();
    ASSERT_EQ(exported.size(), 1);
    const vk::SheetData sheet = vk::readXlsxFile(exported.front());
    EXPECT_EQ(sheet.rowCount(), classes + 1);
    EXPECT_EQ(sheet.text(1, 1), QStringLiteral(u"类别编码"));

    // A run that fails says so, and the tree still shows the rows it showed.
    Sql("DEMOSYS", QStringLiteral("UPDATE sysQuery SET FSQLString = N'SELECT FNoSuchField FROM NoSuchTable WHERE "
                                  "FNumber = :ClassNo' WHERE FBillNo = N'Zelvo0409'"));
    ListButton(*list, QStringLiteral(u"查询"))->click();
    QCoreApplication::processEvents();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), QStringLiteral(u"查询条件不合理！"));
    EXPECT_EQ(Shape(m).size(), classes);
    EXPECT_TRUE(main->BeginBusy());
    main->EndBusy();
}

TEST_F(QueryTree, ParentCyclesAndASelfParentShowEveryClassOnce)
{
    // 01 and 02 name each other, 04 names itself.
    Sql("DEMODATA", QStringLiteral("UPDATE ItemClass SET FParent = '02' WHERE FNumber = '01'"));
    Sql("DEMODATA", QStringLiteral("UPDATE ItemClass SET FParent = '04' WHERE FNumber = '04'"));
    TFChild *list = OpenTreeQuery();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->ME, nullptr);
    const vk::GridTreeModel &m = list->ME->treeModel();
    const int classes = d.proxy->GetVarDB(COMPANIES, "select count(*) from ItemClass").toInt();
    ASSERT_EQ(list->Cds1.recordCount(), classes);
    const QStringList shape = Shape(m);
    EXPECT_EQ(shape.size(), classes);
    QStringList shown;
    for (const QString &line : shape)
        shown << line.section(QLatin1Char('>'), 0, 0);
    shown.removeDuplicates();
    EXPECT_EQ(shown.size(), classes);
    EXPECT_TRUE(shape.contains(QStringLiteral("04>")));
}

TEST_F(QueryTree, ADoubleClickOnANodeOpensItsRowsModuleForThatRow)
{
    // Each class row names 物料出入库明细 for the item numbered like the class.
    Sql("DEMOSYS",
        QStringLiteral("UPDATE sysQuery SET FSQLString = N'SELECT c.FNumber AS FNumber, c.FName AS FName, "
                       "c.FParent AS FParent, c.FNumber AS FItem, N''Zelvo0402'' AS Moduleid FROM ItemClass c "
                       "WHERE :ClassNo = '''' OR c.FNumber = :ClassNo' WHERE FBillNo = N'Zelvo0409'"));
    Sql("DEMODATA", QStringLiteral("UPDATE POInStockEntry SET FItem = '06'"));
    TFChild *list = OpenTreeQuery();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->ME, nullptr);
    vk::GridTreeView &tree = *list->ME;
    const vk::GridTreeModel &m = tree.treeModel();
    const QModelIndex raw = NodeOf(m, QStringLiteral("01"));
    ASSERT_TRUE(raw.isValid());
    tree.expand(raw);
    const QModelIndex node = NodeOf(m, QStringLiteral("06"), raw).siblingAtColumn(1);
    ASSERT_TRUE(node.isValid());
    tree.scrollTo(node);
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, tree.visualRect(node).center());
    EXPECT_TRUE(boxes.empty()) << boxes.back().toStdString();
    EXPECT_EQ(subCaption, QStringLiteral(u"Zelvo0402 物料出入库明细"));
    const int moves = d.proxy->GetVarDB(COMPANIES, "select count(*) from POInStockEntry where FItem='06'").toInt() +
                      d.proxy->GetVarDB(COMPANIES, "select count(*) from SOOutStockEntry where FItem='06'").toInt();
    EXPECT_GT(moves, 0);
    EXPECT_EQ(subItems, moves);
    // The double click left the tree as it was, and the list is free again.
    EXPECT_TRUE(tree.isExpanded(raw));
    EXPECT_FALSE(list->BeginBusy());
    list->EndBusy();
}
