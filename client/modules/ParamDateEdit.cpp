// The typed date editor of query parameters (see ParamDateEdit.h).
#include "modules/ParamDateEdit.h"

#include "dataset/DateTime.h"

#include <QAction>
#include <QCalendarWidget>
#include <QRegularExpression>
#include <QStyle>

bool ParseTypedDate(const QString &text, QDate &date)
{
    // Empty text counts as valid and yields an invalid date, which clears the value.
    const QString t = text.trimmed();
    date = QDate();
    if (t.isEmpty())
        return true;
    static const QRegularExpression digits(QStringLiteral("^[0-9]{8}$"));
    // Eight digits are read as year, month and day in 4-2-2 order; a month or day out of range
    // fails.
    if (digits.match(t).hasMatch()) {
        date = QDate(t.left(4).toInt(), t.mid(4, 2).toInt(), t.mid(6, 2).toInt());
        return date.isValid();
    }
    double ole = 0;
    // A date alone: a time typed with it would be dropped unseen.
    if (t.contains(QLatin1Char(':')) || !vk::parseOleDateText(t, ole))
        return false;
    date = vk::oleDatePart(ole);
    return date.isValid();
}

bool ParseTypedTime(const QString &text, QTime &time)
{
    const QString t = text.trimmed();
    time = QTime();
    if (t.isEmpty())
        return true;
    // Accepted forms are H:M or H:M:S with one or two digits each, or HHMM or HHMMSS. For example,
    // "0930" gives 09:30:00 and "9:5" gives 09:05:00. Missing seconds read as 0, and "25:00"
    // fails.
    static const QRegularExpression form(
        QStringLiteral("^(?:([0-9]{1,2}):([0-9]{1,2})(?::([0-9]{1,2}))?|([0-9]{2})([0-9]{2})([0-9]{2})?)$"));
    const QRegularExpressionMatch m = form.match(t);
    if (!m.hasMatch())
        return false;
    const bool colons = !m.captured(1).isEmpty();
    time = QTime(m.captured(colons ? 1 : 4).toInt(), m.captured(colons ? 2 : 5).toInt(),
                 m.captured(colons ? 3 : 6).toInt());
    return time.isValid();
}

ParamDateEdit::ParamDateEdit(QWidget *parent)
    : QLineEdit(parent)
{
    QAction *pick = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    pick->setObjectName(QStringLiteral("Calendar"));
    connect(pick, &QAction::triggered, this, &ParamDateEdit::showCalendar);
}

void ParamDateEdit::setDate(const QDate &date)
{
    setText(date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString());
}

void ParamDateEdit::showCalendar()
{
    // The calendar is built once as a popup child. A click or an activation both take the day,
    // close the popup and return focus to the edit.
    if (!calendar_) {
        calendar_ = new QCalendarWidget(this);
        calendar_->setWindowFlags(Qt::Popup);
        // A click on a day, or Enter on the day chosen by the arrows.
        const auto take = [this](const QDate &day) {
            setDate(day);
            calendar_->hide();
            setFocus();
        };
        connect(calendar_, &QCalendarWidget::clicked, this, take);
        connect(calendar_, &QCalendarWidget::activated, this, take);
    }
    QDate shown;
    // The popup opens on the typed date when it parses to a valid date; otherwise it opens on
    // today.
    calendar_->setSelectedDate(ParseTypedDate(text(), shown) && shown.isValid() ? shown : QDate::currentDate());
    calendar_->move(mapToGlobal(QPoint(0, height())));
    calendar_->show();
    calendar_->setFocus();
}

void ParamTimeEdit::setTime(const QTime &time)
{
    // An invalid time writes empty text, which ParseTypedTime reads back as valid with no time.
    setText(time.isValid() ? time.toString(QStringLiteral("HH:mm:ss")) : QString());
}
