// The date and time editors of query parameters: a date typed as text
// ("2026-12-31", "2026/12/31", "20261231") or picked from the calendar beside
// it, a time typed as "13:05:09", "13:05" or "130509"; empty for none. A
// spin-box editor edits one section at a time and drops or rewrites what is
// typed whole into it.
#pragma once

#include <QDate>
#include <QLineEdit>
#include <QTime>

class QCalendarWidget;

// Reads a typed date. Empty text gives true and an invalid date; a text that
// names no day gives false.
bool ParseTypedDate(const QString &text, QDate &date);

// Reads a typed time, as ParseTypedDate a date.
bool ParseTypedTime(const QString &text, QTime &time);

class ParamDateEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit ParamDateEdit(QWidget *parent = nullptr);

    // An invalid date empties the editor.
    void setDate(const QDate &date);

private:
    void showCalendar();

    QCalendarWidget *calendar_ = nullptr;
};

class ParamTimeEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

    // An invalid time empties the editor.
    void setTime(const QTime &time);
};
