// Ticking and copying the rows of a list whose module allows it: the ticked
// rows (else the selected ones, else the current one) go to the clipboard as
// tab-separated lines of the shown columns.
#include "modules/UChild.h"

#include "grid/DataGrid.h"
#include "grid/GridModel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QSet>

void TFChild::EnableRowCopy()
{
    DBGridEh1->setRowCheckBoxes(true);
    auto *copy = new QAction(QStringLiteral(u"复制"), this);
    copy->setObjectName(QStringLiteral("ActCopy"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QAction::triggered, this, &TFChild::CopyRows);
    DBGridEh1->addAction(copy);
}

void TFChild::CopyRows()
{
    if (!Cds1.active() || Cds1.isEmpty())
        return;
    const QList<vk::Bookmark> ticked = DBGridEh1->checkedRecords();
    QSet<int> selected;
    if (QItemSelectionModel *s = DBGridEh1->selectionModel())
        for (const QModelIndex &i : s->selectedRows())
            selected.insert(i.row());
    if (selected.isEmpty() && DBGridEh1->currentIndex().isValid())
        selected.insert(DBGridEh1->currentIndex().row());
    const QList<int> columns = DBGridEh1->shownColumns();
    QStringList lines;
    for (int r = 0; r < Cds1.recordCount(); ++r) {
        if (ticked.isEmpty() ? !selected.contains(r) : !ticked.contains(Cds1.rowAt(r)))
            continue;
        QStringList cells;
        for (int c : columns)
            cells << DBGridEh1->gridModel()->displayText(r, c);
        lines << cells.join(QLatin1Char('\t'));
    }
    if (!lines.isEmpty())
        QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}
