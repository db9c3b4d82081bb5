// The typed date editor of query parameters (see ParamDateEdit.h).
#include "modules/ParamDateEdit.h"

#include "dataset/DateTime.h"

#include <QAction>
#include <QCalendarWidget>
#include <QRegularExpression>
#include <QStyle>

bool ParseTypedDate(const QString &text, QDate &date)
{
    const QString t = text.trimmed();
    date = QDate();
    if (t.isEmpty())
        return true;
    static const QRegularExpression digits(QStringLiteral("^[0-9]{8}$"));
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
    if (!calendar_) {
        calendar_ = new QCalendarWidget(this);
        calendar_->setWindowFlags(Qt::Popup);
        connect(calendar_, &QCalendarWidget::clicked, this, [this](const QDate &day) {
            setDate(day);
            calendar_->hide();
            setFocus();
        });
    }
    QDate shown;
    calendar_->setSelectedDate(ParseTypedDate(text(), shown) && shown.isValid() ? shown : QDate::currentDate());
    calendar_->move(mapToGlobal(QPoint(0, height())));
    calendar_->show();
}
