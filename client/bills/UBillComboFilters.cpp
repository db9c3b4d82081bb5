// The drop-down and close-up of the bill window's choosers: an open list or lookup tree marks its
// control with Tag 999 (the keys leave Enter to the list), and a lookup combo's list is narrowed by
// the combo's hint only while it is open, so that display texts of closed combos find every row.
#include "bills/UBill.h"

#include "grid/editors/ChoiceEditors.h"
#include "grid/editors/DateEditors.h"
#include "grid/editors/LookupTreeEditor.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QChildEvent>
#include <QEvent>
#include <QPointer>

namespace {

// Tells the window when a popup of a control shows and hides.
class PopupWatch : public QObject {
public:
    PopupWatch(TFBILL &bill, QWidget *control, QObject *popup)
        : QObject(control)
        , bill_(&bill)
        , control_(control)
    {
        popup->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (!bill_ || !control_)
            return false;
        if (event->type() == QEvent::Show)
            bill_->ComboboxDropDown(control_);
        else if (event->type() == QEvent::Hide)
            bill_->ComboboxCloseUp(control_, true);
        return false;
    }

private:
    QPointer<TFBILL> bill_;
    QPointer<QWidget> control_;
};

// Tells the window when a date editor's calendar shows and hides. The calendar is made when it
// first drops down, and a made one follows every date the editor shows: it is watched from its
// making, as a new child of the editor, rather than made with the window to be watched.
class CalendarWatch : public QObject {
public:
    CalendarWatch(TFBILL &bill, QWidget *date)
        : QObject(date)
        , bill_(&bill)
        , date_(date)
    {
        date->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!bill_ || !date_)
            return false;
        if (watched == date_) {
            if (event->type() == QEvent::ChildAdded)
                if (QObject *child = static_cast<QChildEvent *>(event)->child(); child->isWidgetType())
                    child->installEventFilter(this);
            return false;
        }
        if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && IsCalendarPopup(watched)) {
            if (event->type() == QEvent::Show)
                bill_->ComboboxDropDown(date_);
            else
                bill_->ComboboxCloseUp(date_, true);
        }
        return false;
    }

private:
    static bool IsCalendarPopup(QObject *o)
    {
        return static_cast<QWidget *>(o)->isWindow() &&
               o->findChild<QCalendarWidget *>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
    }
    QPointer<TFBILL> bill_;
    QPointer<QWidget> date_;
};

} // namespace

void TFBILL::BindComboFilters(QWidget *control)
{
    if (auto *lookup = qobject_cast<vk::DbLookupCombo *>(control)) {
        connect(lookup, &vk::LookupEditor::droppedDown, this, [this, lookup](bool open) {
            if (open)
                ComboboxDropDown(lookup);
            else
                ComboboxCloseUp(lookup, true);
        });
    } else if (auto *combo = qobject_cast<vk::DbComboBox *>(control)) {
        new PopupWatch(*this, combo, combo->view()->window());
    } else if (auto *tree = qobject_cast<vk::DbLookupTree *>(control)) {
        // The tree is its own popup window.
        new PopupWatch(*this, tree, tree->tree());
    } else if (auto *date = qobject_cast<vk::DbDateTimeEdit *>(control);
               date && date->calendarPopup() && (date->displayedSections() & QDateTimeEdit::DateSections_Mask)) {
        new CalendarWatch(*this, date);
    }
}

void TFBILL::ComboboxDropDown(QWidget *sender)
{
    vk::setControlTag(sender, vk::kDroppedDownTag);
    auto *lookup = qobject_cast<vk::DbLookupCombo *>(sender);
    vk::DataSet *list = lookup ? lookup->lookup().list : nullptr;
    if (!list || !list->active())
        return;
    try {
        list->setFilter(sender->toolTip());
        list->setFiltered(true);
    } catch (const std::exception &) {
        // a hint the list cannot read leaves it whole
        list->setFiltered(false);
    }
}

void TFBILL::ComboboxCloseUp(QWidget *sender, bool)
{
    vk::setControlTag(sender, 0);
    auto *lookup = qobject_cast<vk::DbLookupCombo *>(sender);
    if (vk::DataSet *list = lookup ? lookup->lookup().list : nullptr; list && list->active())
        list->setFiltered(false);
}
