// Date and date-time editors (see DateEditors.h).
#include "grid/editors/DateEditors.h"

#include <QKeyEvent>

namespace vk {

namespace {
const QDateTime kNullStandIn(QDate(100, 1, 1), QTime(0, 0), Qt::UTC);
}

DbDateTimeEdit::DbDateTimeEdit(QWidget *parent)
    : DbDateTimeEdit(false, parent)
{}

DbDateTimeEdit::DbDateTimeEdit(bool dateOnly, QWidget *parent)
    : QDateTimeEdit(parent)
    , DataEditor(this)
    , dateOnly_(dateOnly)
{
    // Stored dates are wall clocks held in UTC: shown and typed as they are, in any zone.
    setTimeSpec(Qt::UTC);
    setDisplayFormat(dateOnly ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    setCalendarPopup(true);
    setMinimumDateTime(kNullStandIn);
    setSpecialValueText(QStringLiteral(" "));
    setDateTime(kNullStandIn);
    // A typed date is entered when the editor is left or Enter is pressed, not at each key: every
    // entry runs the field's handler (a bill number drawn for the date, the lines asked to follow).
    setKeyboardTracking(false);
    connect(this, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime &v) {
        if (showing())
            return;
        if (v == minimumDateTime())
            writeValue(Variant::null());
        else
            writeValue(dateOnly_ ? Variant(v.date()) : Variant(v));
    });
}

void DbDateTimeEdit::showValue(const Variant &value)
{
    const QDateTime shown = value.isNullOrUnassigned() ? kNullStandIn : value.toDateTime();
    // The same date repaints all the same; one being typed is put back in full.
    if (shown != dateTime() || hasFocus())
        setDateTime(shown);
}

void DbDateTimeEdit::clearValue()
{
    setDateTime(kNullStandIn);
}

void DbDateTimeEdit::keyPressEvent(QKeyEvent *e)
{
    // Delete on an editor showing a date empties it; typing on an empty one starts from today.
    if (e->key() == Qt::Key_Delete && e->modifiers() == Qt::ControlModifier) {
        clearValue();
        return;
    }
    if (isNull() && !e->text().isEmpty() && e->text()[0].isDigit()) {
        setDateTime(QDateTime(QDate::currentDate(), QTime(0, 0), Qt::UTC));
    }
    QDateTimeEdit::keyPressEvent(e);
}

} // namespace vk
