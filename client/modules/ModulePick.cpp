// The modal picker: the list window in mode 5 inside a modal form.
#include "modules/ModulePick.h"

#include "modules/ChildForm.h"
#include "modules/UChild.h"

#include "connection/LoginContext.h"
#include "dataset/Field.h"
#include "forms/Form.h"
#include "grid/DataGrid.h"
#include "grid/GridTree.h"
#include "grid/GridModel.h"
#include "protocol/CallText.h"
#include "serverapi/IKQW.h"
#include "protocol/SqlQuote.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {
// Modes 1 and 2 pick with row check boxes; any other non-zero mode picks the current row.
bool picksRows(const TFChild &list)
{
    return list.FPickMode == 1 || list.FPickMode == 2;
}
} // namespace

void TFChild::ActOKExecute()
{
    // When BeginBusy returns true, OK does nothing; otherwise the mark is released at once, so OK
    // holds no busy mark while the form closes.
    if (BeginBusy())
        return;
    EndBusy();
    // With row check boxes, at least one row must be ticked.
    if (picksRows(*this) && PickedRows().isEmpty())
        return;
    // Closing works through the enclosing vk::Form's modal result; a list that is not in such a
    // form is left open.
    if (auto *form = qobject_cast<vk::Form *>(window()))
        form->setModalResult(vk::ModalResult::Ok);
}

QList<vk::Bookmark> TFChild::PickedRows() const
{
    return DBGridEh1->checkedRecords();
}

void TFChild::SetPickKeys()
{
    // Check boxes are shown only in modes 1 and 2. The filter goes on the grid itself, where the
    // key presses below are caught.
    DBGridEh1->setRowCheckBoxes(picksRows(*this));
    DBGridEh1->installEventFilter(this);
}

bool TFChild::eventFilter(QObject *watched, QEvent *e)
{
    // A double-click on a cell first makes that cell current, so the handler works on the row
    // clicked. The event is consumed even when it misses every cell.
    if (watched == DBGridEh1->viewport() && e->type() == QEvent::MouseButtonDblClick) {
        const QModelIndex cell = DBGridEh1->indexAt(static_cast<QMouseEvent *>(e)->position().toPoint());
        if (cell.isValid()) {
            DBGridEh1->setCurrentIndex(cell);
            DBGridEh1DblClick();
        }
        return true;
    }
    if (ME && watched == ME->viewport() && e->type() == QEvent::MouseButtonDblClick) {
        const QModelIndex node = ME->indexAt(static_cast<QMouseEvent *>(e)->position().toPoint());
        if (node.isValid()) {
            ME->setCurrentIndex(node);
            DBGridEh1DblClick();
        }
        return true;
    }
    // Enter accepts only in a pick mode with at least one row; ActOK then applies the rule that at
    // least one row is ticked.
    if (watched == DBGridEh1 && FPickMode != 0 && e->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(e);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && Cds1.active() && !Cds1.isEmpty()) {
            ActOK->trigger();
            return true;
        }
        // Space ticks the current row, or takes its tick away, as a click on its box does.
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier && picksRows(*this) && Cds1.active() &&
            !Cds1.isEmpty()) {
            // The row the grid marks as current; before the grid has one, the list's current record.
            const int row = DBGridEh1->currentIndex().row();
            vk::GridModel *model = DBGridEh1->gridModel();
            // The grid model's insert row maps to no record, so Space there does nothing. Any
            // other model row is mapped to its data-set row first.
            const vk::Bookmark record = row < 0                     ? Cds1.bookmark()
                                        : row == model->insertRow() ? vk::Bookmark()
                                                                    : Cds1.rowAt(model->toDataSet(row));
            if (record.isValid())
                DBGridEh1->setRecordChecked(record, !DBGridEh1->isRecordChecked(record));
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

vk::Variant PickFromModuleList(IKQW &proxy, const QString &module, const QString &fields, const QString &current)
{
    // Up to 6 characters the module is matched by TClassBill.FID; longer text is matched by module
    // number.
    const QString by = module.size() <= 6 ? QStringLiteral("TClassBill.FID = ") + QuotedSql(module)
                                          : QStringLiteral("module.module_id_s = ") + QuotedSql(module);
    const QString caption =
        proxy
            .GetVarDB(DBNAME, QStringLiteral("SELECT module.module_id_s+' '+module.module_name_s FROM TClassBill INNER "
                                             "JOIN module ON TClassBill.FNumber = module.module_id_s WHERE ") +
                                  by)
            .toString()
            .trimmed();
    // An unknown module gives Null without opening a window.
    if (caption.isEmpty())
        return vk::Variant::null();
    vk::Form form;
    form.setWindowTitle(caption);
    auto *layout = new QVBoxLayout(&form);
    layout->setContentsMargins(0, 0, 0, 0);
    // Not an MDI child: the picker never touches the main window's busy mark.
    auto *list = new TFChild(proxy, nullptr, &form);
    list->setAttribute(Qt::WA_DeleteOnClose, false);
    list->setWindowTitle(caption);
    layout->addWidget(list);
    // The list is set up in mode 5, sized, and its data applied before any positioning.
    InitChildForm(*list, proxy, 5);
    PlaceModalList(form);
    list->ApplyData();
    const QString key = fields.section(QLatin1Char(';'), 0, 0);
    // Positioning runs only with a single key field and a current value. It stops at the first row
    // whose key equals current exactly; when no row matches, it returns to row 1. Record numbers
    // start at 1.
    if (!current.isEmpty() && !fields.contains(QLatin1Char(';')) && list->Cds1.active())
        for (int r = 1; r <= list->Cds1.recordCount(); ++r) {
            list->Cds1.setRecNo(r);
            if (const vk::Field *f = list->Cds1.findField(key); f && f->asString() == current)
                break;
            if (r == list->Cds1.recordCount())
                list->Cds1.setRecNo(1);
        }
    // Cancel, or an inactive or empty list, gives Null; otherwise the first key field of the
    // current row is returned.
    if (form.showModal() != vk::ModalResult::Ok || !list->Cds1.active() || list->Cds1.isEmpty())
        return vk::Variant::null();
    const vk::Field *f = list->Cds1.findField(key);
    return f ? f->value() : vk::Variant::null();
}
