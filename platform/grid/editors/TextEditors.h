// Data-aware editors for texts and numbers: a one-line text, a number shown in a display pattern,
// and a memo. Each writes its value when the user finishes (Enter or leaving the control).
#pragma once

#include "grid/editors/DataEditor.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace vk {

class DbTextEdit : public QLineEdit, public DataEditor {
    Q_OBJECT
public:
    explicit DbTextEdit(QWidget *parent = nullptr);

protected:
    void showValue(const Variant &value) override;
    bool userEditing() const override { return isModified() && hasFocus(); }
};

// Shows the value in the display pattern (its own, else the field's); the text typed is read
// back through the same pattern, so "1,234.50" and "1234.5" are one number.
// A header total changes on every entry of a line, and QLineEdit lays its text out (shaping it)
// on every setText: while not edited, the editor holds that layout back until it is painted,
// gets focus or input, so a value shown many times between two paints is laid out once. text()
// is the value's text all the while.
class DbNumberEdit : public QLineEdit, public DataEditor {
    Q_OBJECT
public:
    explicit DbNumberEdit(QWidget *parent = nullptr);
    void setDisplayFormat(const QString &pattern);
    QString displayFormat() const;

protected:
    void showValue(const Variant &value) override;
    bool userEditing() const override { return isModified() && hasFocus(); }
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void take();
    void lastErrorRefused(); // a text that is no number: beep and show the value again
    void holdLayout();
    void releaseLayout();
    QString pattern_;
    bool layoutHeld_ = false;
    Qt::InputMethodHints heldHints_; // what the hidden echo mode overwrites
};

class DbMemo : public QPlainTextEdit, public DataEditor {
    Q_OBJECT
public:
    explicit DbMemo(QWidget *parent = nullptr);

protected:
    void showValue(const Variant &value) override;
    bool userEditing() const override { return document()->isModified() && hasFocus(); }
    void focusOutEvent(QFocusEvent *e) override;
};

} // namespace vk
