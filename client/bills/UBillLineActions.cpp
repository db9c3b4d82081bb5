// The detail lines' actions and events: the dataset and grid handlers bound
// to the six detail datasets, insert, delete, move up and down, the red/blue
// switch, the active grid, and post errors told in the user's words.
#include "bills/UBill.h"
#include "bills/FillSteps.h"

#include "common/Captions.h"
#include "dataset/Field.h"
#include "engine/RequiredFieldMessage.h"
#include "forms/MessageBox.h"
#include "grid/DataGrid.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

#include <cmath>
#include <mutex>

namespace {

// The busy mark, ended on every path out.
class BusyScope {
public:
    // TryBeginBusy returns true when the mark is already taken; busy_ keeps that refusal, and only
    // a scope that got the mark ends it.
    explicit BusyScope(TFBILL &bill)
        : bill_(&bill)
        , busy_(bill.TryBeginBusy())
    {}
    ~BusyScope()
    {
        // The QPointer goes null when the window is destroyed, so a scope outliving its window
        // ends nothing.
        if (!busy_ && bill_)
            bill_->EndBusy();
    }
    bool refused() const { return busy_; }
    void end()
    {
        // Ends the mark early and clears the pointer, so the destructor does not end it a second
        // time.
        if (!busy_ && bill_)
            bill_->EndBusy();
        bill_ = nullptr;
    }

private:
    QPointer<TFBILL> bill_;
    bool busy_;
};

void Tell(TFBILL &bill, const QString &text)
{
    vk::messageBox(text, vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Warning, vk::ModalResult::None, true, &bill);
}

// True for the grid itself or any widget inside it, such as its cell editor; null is never inside.
bool Inside(const QWidget *w, const QWidget *grid)
{
    return w && (w == grid || grid->isAncestorOf(w));
}

} // namespace

void TFBILL::AttachLineHandlers()
{
    // The six detail datasets share the handlers; only the second and third have their own delete
    // check.
    for (int i = 0; i < 6; ++i) {
        vk::DataSet &ds = Cdss_[i];
        ds.beforeInsert = [this](vk::DataSet &d) { CdssBeforeInsert(d); };
        ds.onNewRecord = [this](vk::DataSet &d) { CdssAfterInsert(d); };
        ds.beforePost = [this](vk::DataSet &d) { CdssBeforePost(d); };
        ds.afterPost = [this](vk::DataSet &d) { CdssAfterPost(d); };
        ds.afterCancel = [this](vk::DataSet &d) { CdssAfterCancel(d); };
        ds.afterDelete = [this](vk::DataSet &d) { CdssAfterDelete(d); };
        // A post or a delete arms the delayed footer sums; a scroll queues the grids that follow.
        ds.beforeScroll = [this](vk::DataSet &d) { FooterBeforeScroll(d); };
        ds.afterScroll = [this](vk::DataSet &d) { FooterAfterScroll(d); };
        ds.onPostError = [this](vk::DataSet &d, const vk::DataSetError &e, vk::DataAction &a) {
            Cds1PostError(d, e, a);
        };
        if (i == 1)
            ds.beforeDelete = [this](vk::DataSet &d) { Cdss2BeforeDelete(d); };
        else if (i == 2)
            ds.beforeDelete = [this](vk::DataSet &d) { Cdss3BeforeDelete(d); };
        else
            ds.beforeDelete = [this](vk::DataSet &d) { CdssBeforeDelete(d); };
    }
    // The header dataset gets its own new-row defaults but reports post errors through the same
    // handler as the lines.
    Cds1_.onNewRecord = [this](vk::DataSet &d) { Cds1AfterInsert(d); };
    Cds1_.onPostError = [this](vk::DataSet &d, const vk::DataSetError &e, vk::DataAction &a) {
        Cds1PostError(d, e, a);
    };

    for (vk::DataGrid *g : {FCdss, FCdss2, FCdss3, FCdss4, FCdss5, FCdss6})
        g->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        // Only moves inside this window count: a box on top is no leaving.
        if (!now || !isAncestorOf(now))
            return;
        // Each grid is checked independently: a grid the focus left gets its exit, which posts its
        // pending line, and a grid the focus reached becomes the active one.
        for (vk::DataGrid *g : {FCdss, FCdss2, FCdss3, FCdss4, FCdss5, FCdss6}) {
            if (Inside(old, g) && !Inside(now, g))
                FCdssExit(*g);
            else if (Inside(now, g) && !Inside(old, g))
                FCdssEnter(*g);
        }
        // Only widgets marked with the BillEditor property are remembered as the active control.
        if (now->property("BillEditor").toBool())
            FActiveControl = now;
    });

    handlers_.insert(QStringLiteral("ActInsert"), [this](QAction *) { ActInsertExecute(); });
    handlers_.insert(QStringLiteral("ActRowDel"), [this](QAction *) { ActRowDelExecute(); });
    handlers_.insert(QStringLiteral("ActPrior"), [this](QAction *) { ActPriorExecute(); });
    handlers_.insert(QStringLiteral("ActNext"), [this](QAction *) { ActNextExecute(); });
    handlers_.insert(QStringLiteral("ActRedBlue"), [this](QAction *) { ActRedBlueExecute(); });
}

bool TFBILL::eventFilter(QObject *watched, QEvent *event)
{
    // Insert in a grid that is not editing numbers the grid's new line before the current one.
    if (event->type() == QEvent::KeyPress) {
        // Modifiers other than the keypad one disqualify both keys, so Shift+Insert or
        // Ctrl+Shift+Delete pass through unchanged.
        auto *key = static_cast<QKeyEvent *>(event);
        auto *grid = qobject_cast<vk::DataGrid *>(watched);
        // The Insert key is not consumed; FEntryInsertStep is only set so the grid's own insert
        // numbers the new line before the current one.
        if (grid && key->key() == Qt::Key_Insert && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
            grid->dataSet() && grid->dataSet()->state() == vk::DataSetState::Browse)
            FEntryInsertStep = -1;
        // The grid's own line delete follows the window's rules ("变更", grids that keep their lines).
        if (grid && key->key() == Qt::Key_Delete && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            FActiveGrid = grid;
            ActRowDelExecute();
            return true;
        }
    }
    return vk::Form::eventFilter(watched, event);
}

void TFBILL::FCdssEnter(vk::DataGrid &grid)
{
    FActiveGrid = &grid;
    FActiveControl = &grid;
}

void TFBILL::FCdssExit(vk::DataGrid &grid)
{
    vk::DataSet *ds = grid.dataSet();
    // Nothing is posted when the grid has no dataset, it is closed, or no line is being edited.
    if (!ds || !ds->active() || !fill::Editing(*ds))
        return;
    const QPointer<TFBILL> alive(this);
    const QPointer<vk::DataGrid> back(&grid);
    try {
        ds->post();
    } catch (const vk::AbortError &) {
        // An abort is silent; focus returns to the grid so the rejected line can be corrected.
        if (back)
            back->setFocus();
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        // A generic error carrying the abort text is treated like an abort and not shown.
        if (text != QLatin1String("Operation aborted"))
            Tell(*this, text);
        if (alive && back)
            back->setFocus();
    }
}

void TFBILL::Cds1PostError(vk::DataSet &ds, const vk::DataSetError &error, vk::DataAction &action)
{
    // The failed post is always aborted, so the record stays in its edit state.
    action = vk::DataAction::Abort;
    // The message box below is modal and lets further posts fail meanwhile; while one message is
    // up, later errors only release the busy mark.
    if (postErrorShown_) {
        EndBusy();
        return;
    }
    postErrorShown_ = true;
    QByteArray definitions;
    {
        // The CDS field definitions are copied under dataLock_ for translating the required-field
        // error.
        std::lock_guard lock(dataLock_);
        if (const vk::DataSet *cds = FindDataSet(QStringLiteral("CDS")); cds && cds->active())
            definitions = cds->data();
    }
    EndBusy();
    // The detail grid is addressed as 'F' followed by the dataset's name, as when Cdss2 becomes
    // FCdss2.
    const QString message = TranslateRequiredError(error.message(), definitions, QLatin1Char('F') + ds.name);
    const QPointer<TFBILL> alive(this);
    Tell(*this, message);
    // The flag is reset only if the window survived the modal box.
    if (alive)
        postErrorShown_ = false;
}

void TFBILL::ActInsertExecute()
{
    const QPointer<TFBILL> alive(this);
    QCoreApplication::processEvents(); // edits on their way land first
    if (!alive)
        return;
    // The busy check comes after the pending events, which could themselves take or release the
    // mark.
    BusyScope busy(*this);
    if (busy.refused())
        return;
    vk::DataGrid *grid = FActiveGrid;
    vk::DataSet *ds = grid ? grid->dataSet() : nullptr;
    // An empty, closed or read-only detail set gets no line from this action.
    if (!ds || !ds->active() || ds->isEmpty() || !grid->rowsEditable())
        return;
    if (!fill::Editing(*ds)) {
        // The busy mark ends before the key is sent, so the insert it starts and its new-row
        // handlers run outside it.
        busy.end();
        grid->setFocus();
        // The grid inserts as its key does, numbered before the current line.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
        QCoreApplication::sendEvent(grid, &key);
        return;
    }
    // While a line is being edited the action only posts it; a following call inserts.
    try {
        ds->post();
    } catch (const vk::AbortError &) {
    } catch (const std::exception &e) {
        Tell(*this, QString::fromUtf8(e.what()));
    }
}

void TFBILL::ActRowDelExecute()
{
    const QPointer<TFBILL> alive(this);
    QCoreApplication::processEvents();
    if (!alive)
        return;
    BusyScope busy(*this);
    if (busy.refused() || Mode() == QStringLiteral(u"变更"))
        return;
    vk::DataGrid *grid = FActiveGrid;
    vk::DataSet *ds = grid ? grid->dataSet() : nullptr;
    // Grid names are listed with a trailing '/', so "FCdss/" does not match inside "FCdss2/".
    if (!ds || !ds->active() || built_.FNoDeleteGrids.contains(grid->objectName() + QLatin1Char('/')) ||
        !grid->rowsEditable())
        return;
    try {
        // A line still being inserted is only dropped; a line being edited loses its edits and is
        // then deleted.
        if (ds->state() == vk::DataSetState::Insert) {
            ds->cancel();
        } else if (!ds->isEmpty()) {
            if (ds->state() == vk::DataSetState::Edit)
                ds->cancel();
            ds->deleteRecord();
        }
    } catch (const vk::AbortError &) {
    } catch (const std::exception &e) {
        if (alive)
            Tell(*this, QString::fromUtf8(e.what()));
    }
}

void TFBILL::MoveLine(int step)
{
    BusyScope busy(*this);
    if (busy.refused())
        return;
    vk::DataGrid *grid = FActiveGrid;
    vk::DataSet *ds = grid ? grid->dataSet() : nullptr;
    vk::Field *entry = ds && ds->active() ? ds->findField(QStringLiteral("FEntryID")) : nullptr;
    if (!entry || ds->isEmpty() || !grid->rowsEditable())
        return;
    // The current line is posted first, so the swap starts from stored values; an abort or error
    // cancels the move.
    try {
        ds->post();
    } catch (const vk::AbortError &) {
        return;
    } catch (const std::exception &e) {
        Tell(*this, QString::fromUtf8(e.what()));
        return;
    }
    const int recNo = ds->recNo();
    // Upward moves stop at the first line or when its FEntryID is null or not positive; downward
    // moves stop at the last line.
    if (step < 0 ? recNo <= 1 || entry->isNull() || entry->asInteger() <= 0 : recNo >= ds->recordCount())
        return;
    const vk::Bookmark moved = ds->bookmark();
    // recNo counts from 1 and rowAt from 0, so recNo 3 with step -1 gives row 1, the second line.
    const vk::Bookmark other = ds->rowAt(recNo - 1 + step);
    const vk::Variant a = entry->value();
    ds->gotoBookmark(other);
    const vk::Variant b = entry->value();
    // The neighbour steps aside on a number no line has, the moved line takes
    // its number, and the neighbour takes the moved line's.
    const std::pair<vk::Bookmark, vk::Variant> steps[] = {{other, step < 0 ? -100 : 99999}, {moved, b}, {other, a}};
    // The lock is held until the function returns, over the swap and the cursor restore.
    std::lock_guard lock(dataLock_);
    ds->disableControls();
    try {
        for (const auto &[line, value] : steps) {
            ds->gotoBookmark(line);
            ds->edit();
            entry->setValue(value);
            ds->post();
        }
    } catch (const std::exception &e) {
        // A failed step cancels only its own pending edit; the steps already posted stay.
        ds->cancel();
        if (!dynamic_cast<const vk::AbortError *>(&e))
            Tell(*this, QString::fromUtf8(e.what()));
    }
    // The cursor ends on the moved line, when that line still exists.
    if (ds->bookmarkValid(moved))
        ds->gotoBookmark(moved);
    ds->enableControls();
}

void TFBILL::ActPriorExecute()
{
    MoveLine(-1);
}

void TFBILL::ActNextExecute()
{
    MoveLine(1);
}

void TFBILL::ActRedBlueExecute()
{
    BusyScope busy(*this);
    if (busy.refused())
        return;
    QAction *action = Action(QStringLiteral("ActRedBlue"));
    // The caption names the mode a click switches to: after switching to blue it offers 红字, after
    // switching to red it offers 蓝字.
    const bool toBlue = action->text() != QStringLiteral(u"红字");
    action->setText(toBlue ? QStringLiteral(u"红字") : QStringLiteral(u"蓝字"));
    for (vk::DataGrid *g : {FCdss, FCdss2, FCdss3}) {
        // The third grid is recoloured only while shown.
        if (g == FCdss3 && !g->isVisible())
            continue;
        QPalette p = g->palette();
        p.setColor(QPalette::Text, toBlue ? Qt::blue : Qt::red);
        g->setPalette(p);
    }
    vk::DataSet &lines = Cdss_[0];
    vk::Field *qty = lines.active() ? lines.findField(QStringLiteral("FQty")) : nullptr;
    // Only quantities are flipped; a closed or read-only first detail set, or one without FQty,
    // keeps its values.
    if (!qty || lines.readOnly())
        return;
    const vk::Bookmark at = lines.bookmark();
    lines.disableControls();
    try {
        for (lines.first(); !lines.eof(); lines.next()) {
            if (qty->isNull())
                continue;
            // Taking the absolute value makes the switch idempotent: red always ends negative and
            // blue positive, whatever sign each line had.
            const double q = std::fabs(qty->asFloat());
            lines.edit();
            qty->setValue(toBlue ? q : -q);
            lines.post();
        }
    } catch (const vk::AbortError &) {
    } catch (const std::exception &e) {
        Tell(*this, QString::fromUtf8(e.what()));
    }
    // The cursor goes back to the line it was on, when that line is still valid.
    if (at.isValid() && lines.bookmarkValid(at))
        lines.gotoBookmark(at);
    lines.enableControls();
}
