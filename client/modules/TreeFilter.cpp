// The tree filter of a module list: the panes beside the grid, the tree rows
// and the filter a node click puts on the list.
#include "modules/TreeFilter.h"

#include "modules/UChild.h"

#include "connection/LoginContext.h"
#include "dataset/FilterExpr.h"
#include "dataset/Packet.h"
#include "definitions/DefRow.h"
#include "grid/TreeList.h"
#include "serverapi/IKQW.h"
#include "protocol/SqlQuote.h"

#include <QBoxLayout>
#include <QPointer>
#include <QGroupBox>
#include <QSplitter>

#include <algorithm>

namespace {

// A tree deeper than this below the chosen node is filtered this far only.
constexpr int TreeLevels = 20;

// Returns the trimmed text of the field in the first row; a missing field or an empty packet gives
// an empty string.
QString textOf(const vk::Packet &p, const char *field)
{
    const int i = p.fieldIndex(QString::fromLatin1(field));
    return i < 0 || p.rows.isEmpty() ? QString() : p.rows.front().values.value(i).toString().trimmed();
}

} // namespace

// Moves the grid into the right pane of a new splitter that takes the grid's place in the outer
// layout. The tree on the left stays hidden until LoadListTree shows it. The layout item that
// replaceWidget hands back is deleted. The filter group box sits above the grid.
void TFChild::buildFilterPanes(QWidget *grid)
{
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    dxDBTreeView1 = new vk::TreeList(Splitter1);
    dxDBTreeView1->setObjectName(QStringLiteral("dxDBTreeView1"));
    dxDBTreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dxDBTreeView1->setHeaderHidden(true);
    dxDBTreeView1->resize(185, dxDBTreeView1->height());
    dxDBTreeView1->hide();
    connect(dxDBTreeView1, &QTreeView::clicked, this, [this] { dxDBTreeView1Click(); });
    auto *panel = new QWidget(Splitter1);
    panel->setObjectName(QStringLiteral("Panel1"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    GroupBox1 = new QGroupBox(QStringLiteral(u"过滤"), panel);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->hide();
    column->addWidget(GroupBox1);
    auto *outer = static_cast<QBoxLayout *>(layout());
    delete outer->replaceWidget(grid, Splitter1);
    outer->setStretchFactor(Splitter1, 1);
    column->addWidget(grid, 1);
    Splitter1->setStretchFactor(1, 1);
    buildInListFilter();
}

void TFChild::dxDBTreeView1Click()
{
    if (dxDBTreeView1->isHidden() || !Tree.active() || Tree.isEmpty())
        return;
    // A filter only needs the window to be free.
    if (BeginBusy())
        return;
    EndBusy();
    const vk::Bookmark node = dxDBTreeView1->currentRecord();
    vk::Field *keyField = Tree.findField(FTreeKeyField);
    vk::Field *parentField = Tree.findField(FTreeParentField);
    if (!node.isValid() || !keyField || !parentField || !Cds1.active())
        return;
    const QString key = Tree.valueAt(node, keyField->index()).toString();
    try {
        // The list is unfiltered first, so the whole list shows while the filter is built and
        // after any failure.
        Cds1.setFiltered(false);
        // The keys of the node and of every node below it, level by level.
        vk::DataSet below;
        below.copyDataFrom(Tree);
        QString keys = QuotedSql(key);
        QString level = QLatin1Char(',') + keys;
        // For example, a node A with children B and C, where B has a child D: pass 1 gives
        // ",'B','C'", pass 2 gives ",'D'", pass 3 finds nothing and stops, so keys is
        // "'A','B','C','D'". Each key added to level starts with a comma, so it can follow the
        // fixed first element of the in-list.
        for (int pass = 0; pass < TreeLevels && !level.isEmpty(); ++pass) {
            below.setFilter(FTreeParentField + QStringLiteral(" in ('XXXXXXXXXXXXXXXXXXXXXX'") + level +
                            QLatin1Char(')'));
            below.setFiltered(true);
            level.clear();
            vk::Field &k = below.fieldByName(FTreeKeyField);
            for (below.first(); !below.eof(); below.next())
                level += QLatin1Char(',') + QuotedSql(k.asString());
            keys += level;
        }
        QString filter = FTreeField + QStringLiteral(" in (") + keys + QLatin1Char(')');
        // A list that has the tree's key field also shows the row of the chosen node itself.
        if (Cds1.findField(FTreeKeyField))
            filter += QStringLiteral(" or ") + FTreeKeyField + QStringLiteral(" = ") + QuotedSql(key);
        Cds1.setFilter(filter);
        Cds1.setFiltered(true);
    } catch (const vk::DataSetError &) {
        // A tree whose fields the list does not have filters nothing.
        Cds1.setFiltered(false);
    }
}

void LoadListTree(TFChild &form, IKQW &proxy, const ListTree &tree, const QString &sysDb)
{
    // A lookup id of 0 means the list has no tree.
    if (tree.lookupId == 0)
        return;
    const vk::Variant cls =
        proxy.OpenDataDB(DBNAME, QStringLiteral("select FNumber, FTableName from TClassBill where FID=") +
                                     QString::number(tree.lookupId));
    const vk::Packet module = cls.isBytes() ? vk::readPacket(cls.toBytes()) : vk::Packet{};
    QString table = textOf(module, "FTableName");
    if (table.isEmpty())
        return;
    // The system modules' tables live in the system database, as the list's join says.
    if (tree.lookupId >= 1 && tree.lookupId <= 99)
        table = BracketName(sysDb) + QStringLiteral(".dbo.") + table;
    // The parent fields may be several names joined by ";". All of them order the rows, but only
    // the first serves as the parent key. For example, "FParent;FLevel" and "FName" give
    // "FParent,FLevel,FName".
    QString order = tree.parentFields + QLatin1Char(',') + tree.listField;
    order.replace(QLatin1Char(';'), QLatin1Char(','));
    const QString query = QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" Order By ") + order;
    const vk::Variant rows = proxy.OpenDataDB(COMPANIES, query);
    if (!rows.isBytes())
        return;
    // The query is kept so that ReloadListTree can read the tree again.
    form.FTreeQuery = query;
    form.Tree.setData(rows.toBytes());
    form.Tree.setIndexFieldNames(tree.keyField);
    form.FTreeModule = textOf(module, "FNumber");
    form.FTreeField = tree.field;
    form.FTreeKeyField = tree.keyField;
    form.FTreeParentField = tree.parentFields.section(QLatin1Char(';'), 0, 0);
    form.dxDBTreeView1->setDataSet(&form.Tree, tree.keyField, form.FTreeParentField);
    form.dxDBTreeView1->setShownFields(tree.displayField.isEmpty() ? tree.listField : tree.displayField);
    form.dxDBTreeView1->setToolTip(tree.field);
    // The list opens with every class: no node is chosen yet.
    form.dxDBTreeView1->setCurrentIndex(QModelIndex());
    form.dxDBTreeView1->clearSelection();
    form.dxDBTreeView1->show();
    // Only a stored width above zero is applied, and the grid pane keeps at least 1 pixel.
    if (const int width = form.StoredTreeWidth(); width > 0)
        form.Splitter1->setSizes({width, std::max(1, form.Splitter1->width() - width)});
}

void ReloadListTree(TFChild &form, IKQW &proxy)
{
    // Reloads only a tree that was loaded and that belongs to this window's own module.
    if (form.FTreeQuery.isEmpty() || form.FTreeModule != form.FModuleID)
        return;
    // The form can be closed during the server call, so it is checked afterwards.
    const QPointer<TFChild> alive(&form);
    const vk::Variant rows = proxy.OpenDataDB(COMPANIES, form.FTreeQuery);
    if (!alive || !rows.isBytes())
        return;
    const int recNo = form.Tree.active() ? form.Tree.recNo() : 0;
    try {
        form.Tree.setData(rows.toBytes());
    } catch (const std::exception &) {
        return; // the rows the tree had stay
    }
    // The former record is restored only while it still lies within the new row count.
    if (recNo > 0 && recNo <= form.Tree.recordCount())
        form.Tree.setRecNo(recNo);
}
