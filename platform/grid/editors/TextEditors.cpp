// Text, number and memo editors (see TextEditors.h).
#include "grid/editors/TextEditors.h"

#include "format/FormatCache.h"

#include <QAccessible>
#include <QApplication>

namespace vk {

namespace {

// Every setText repaints the editor and tells its listeners, even of the text it already shows.
void showText(QLineEdit &edit, const QString &text)
{
    if (edit.isModified() || text != edit.text())
        edit.setText(text);
    edit.setModified(false);
}

} // namespace

DbTextEdit::DbTextEdit(QWidget *parent)
    : QLineEdit(parent)
    , DataEditor(this)
{
    connect(this, &QLineEdit::editingFinished, this, [this] {
        if (isModified() && writeValue(text()))
            setModified(false);
    });
}

void DbTextEdit::showValue(const Variant &value)
{
    const Field *f = field();
    const int length = f && f->size() > 0 && isTextFieldType(f->dataType()) ? f->size() : 32767;
    if (length != maxLength())
        setMaxLength(length); // sets the text again
    showText(*this, value.toString());
}

DbNumberEdit::DbNumberEdit(QWidget *parent)
    : QLineEdit(parent)
    , DataEditor(this)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(this, &QLineEdit::editingFinished, this, &DbNumberEdit::take);
}

void DbNumberEdit::setDisplayFormat(const QString &pattern)
{
    pattern_ = pattern;
    refresh();
}

QString DbNumberEdit::displayFormat() const
{
    if (!pattern_.isEmpty())
        return pattern_;
    const Field *f = field();
    return f ? f->displayFormat() : QString();
}

void DbNumberEdit::showValue(const Variant &value)
{
    const Field *f = field();
    const QString text = f ? formatDisplayValue(f->dataType(), value, displayFormat()) : QString();
    if (!layoutHeld_ && !hasFocus() && text != this->text()) // focus releases a held layout
        holdLayout();
    showText(*this, text);
}

// The line control lays out only what it displays: with no echo it lays out nothing. A screen
// reader takes an editor without echo for a password field, so none is held while one runs.
void DbNumberEdit::holdLayout()
{
    if (layoutHeld_ || echoMode() != Normal || QAccessible::isActive())
        return;
    heldHints_ = inputMethodHints();
    layoutHeld_ = true;
    setEchoMode(NoEcho);
}

void DbNumberEdit::releaseLayout()
{
    if (!layoutHeld_)
        return;
    layoutHeld_ = false;
    if (echoMode() != NoEcho)
        return; // set otherwise meanwhile: that mode stands
    setEchoMode(Normal);
    setInputMethodHints(heldHints_);
}

bool DbNumberEdit::event(QEvent *e)
{
    // Whatever places a cursor or selection, or asks what is displayed, needs the layout.
    if (layoutHeld_) {
        switch (e->type()) {
        case QEvent::FocusIn:
        case QEvent::InputMethod:
        case QEvent::InputMethodQuery:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: releaseLayout(); break;
        default:
            if (e->isInputEvent())
                releaseLayout();
            break;
        }
    }
    return QLineEdit::event(e);
}

void DbNumberEdit::paintEvent(QPaintEvent *e)
{
    if (layoutHeld_) {
        releaseLayout();
        // The echo change asked for a repaint of what is being painted now.
        QCoreApplication::removePostedEvents(this, QEvent::UpdateLater);
    }
    QLineEdit::paintEvent(e);
}

void DbNumberEdit::take()
{
    if (!isModified())
        return;
    const QString typed = text().trimmed();
    if (typed.isEmpty()) {
        writeValue(Variant::null());
    } else if (const auto n = cachedNumberFormat(displayFormat()).parse(typed)) {
        writeValue(*n);
    } else {
        lastErrorRefused();
        return;
    }
    setModified(false);
    refresh(); // shown in the pattern again
}

void DbNumberEdit::lastErrorRefused()
{
    QApplication::beep();
    refresh();
}

DbMemo::DbMemo(QWidget *parent)
    : QPlainTextEdit(parent)
    , DataEditor(this)
{}

void DbMemo::showValue(const Variant &value)
{
    const QString text = value.toString();
    if (document()->isModified() || text != toPlainText())
        setPlainText(text);
    document()->setModified(false);
}

void DbMemo::focusOutEvent(QFocusEvent *e)
{
    if (document()->isModified() && writeValue(toPlainText()))
        document()->setModified(false);
    QPlainTextEdit::focusOutEvent(e);
}

} // namespace vk
