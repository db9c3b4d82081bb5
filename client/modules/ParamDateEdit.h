// The date editor of a query parameter: a date typed as text ("2026-12-31",
// "2026/12/31", "20261231"), or picked from the calendar beside it; empty
// for no date. A spin-box date editor edits one section at a time and drops
// or rewrites what is typed whole into it.
#pragma once

#include <QDate>
#include <QLineEdit>

class QCalendarWidget;

// Reads a typed date. Empty text gives true and an invalid date; a text that
// names no day gives false.
bool ParseTypedDate(const QString &text, QDate &date);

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
