// The parameter dialog: its controls, confirmation and key handling.
#include "modules/UReportParams.h"

#include "modules/PacketRowText.h"
#include "modules/ParamDateEdit.h"

#include "common/Captions.h"
#include "connection/LoginContext.h"
#include "dataset/DateTime.h"
#include "dataset/Packet.h"
#include "forms/FontScale.h"
#include "forms/MessageBox.h"
#include "shell/UMain.h"

#include <QAction>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// Font height the layout sizes were designed for; the constructor compares the set font's height
// with it to get FFontRatio.
constexpr int kReportDesignFontHeight = 12;

} // namespace

TFTReport::TFTReport(QWidget *parent)
    : vk::Form(parent)
{
    setObjectName(QStringLiteral("FTReport"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    W = new QScrollArea(this);
    W->setObjectName(QStringLiteral("W"));
    // P is not sized by the scroll area; BuildControls sets its size from the rows it places, and
    // the view scrolls when that is larger.
    W->setWidgetResizable(false);
    P = new QWidget;
    P->setObjectName(QStringLiteral("P"));
    W->setWidget(P);
    layout->addWidget(W, 1);
    // The two actions as buttons under the parameters.
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 4, 8, 4);
    buttons->addStretch(1);
    BtnSave = new QPushButton(QStringLiteral(u"确定(&Y)"), this);
    BtnSave->setObjectName(QStringLiteral("BtnSave"));
    BtnClose = new QPushButton(QStringLiteral(u"退出"), this);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    buttons->addWidget(BtnSave);
    buttons->addWidget(BtnClose);
    layout->addLayout(buttons);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    layout->addWidget(StatusBar1);
    ActClose = new QAction(QStringLiteral(u"退出"), this);
    ActClose->setObjectName(QStringLiteral("ActClose"));
    ActClose->setShortcut(Qt::Key_Escape);
    ActSave = new QAction(QStringLiteral(u"确定(&Y)"), this);
    ActSave->setObjectName(QStringLiteral("ActSave"));
    ActSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    addAction(ActClose);
    addAction(ActSave);
    connect(ActSave, &QAction::triggered, this, &TFTReport::ActSaveExecute);
    connect(ActClose, &QAction::triggered, this, &TFTReport::ActCloseExecute);
    // The buttons trigger the actions, so a click and its shortcut, Escape or Ctrl+S, run the same
    // handler.
    connect(BtnSave, &QPushButton::clicked, ActSave, &QAction::trigger);
    connect(BtnClose, &QPushButton::clicked, ActClose, &QAction::trigger);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, [this] {
        // Stopping on the first timeout makes the timer confirm once, 500 ms after formShow
        // started it.
        Timer1->stop();
        ActSave->trigger();
    });
    setFont(SettingFont.toQFont());
    // The ratio is used as a percentage: every size below is multiplied by it and divided by 100,
    // so r of 125 turns a width of 80 into 100.
    FFontRatio = vk::fontRatio(QFontMetrics(SettingFont.toQFont()).height(),
                               QFontMetrics(vk::designFont(kReportDesignFontHeight)).height());
    // formShow starts the auto-confirm timer only when this is set.
    FAutoConfirm = false;
}

void TFTReport::BuildControls(const vk::Packet &definitions, const LookupValues &lookup)
{
    const int r = FFontRatio;
    FParamCount = int(definitions.rows.size());
    QList<QLabel *> labels;
    int top = 8, labelWidth = 0;
    for (const vk::PacketRow &row : definitions.rows) {
        auto *label = new QLabel(RowText(definitions, row, "FName"), P);
        label->adjustSize();
        // Label width is the text's byte length at 8 px per byte, scaled: a 6-byte caption at r
        // 100 is 48 px wide.
        label->setGeometry(18, top, vk::textByteLength(label->text()) * 8 * r / 100, label->height());
        top += label->height() + 8;
        labelWidth = std::max(labelWidth, label->width());
        labels.append(label);
    }
    P->resize(P->width(), top + 8);
    // Dialog height is the labels' height plus 100, capped at 570: top 300 gives 400, top 500
    // gives 570.
    resize(width(), top + 100 > 570 ? 570 : top + 100);

    // The second pass restarts at the first label's line so each control lines up with its label.
    top = 8;
    int dialogWidth = 0;
    for (qsizetype i = 0; i < definitions.rows.size(); ++i) {
        const vk::PacketRow &row = definitions.rows[i];
        const QString kind = RowText(definitions, row, "FDataType");
        const QString field = RowText(definitions, row, "FParam");
        const int width = RowText(definitions, row, "FWidth").toInt();
        QWidget *control = nullptr;
        const bool textual =
            kind == QLatin1String("String") || kind == QLatin1String("Integer") || kind == QLatin1String("Float");
        const QString resultField = RowText(definitions, row, "FResultFiled");
        const int lookupId = RowText(definitions, row, "FLookUpTableID").toInt();
        // A lookup combo needs a text kind, a result field and a nonzero lookup module; any other
        // text kind gets a plain edit.
        if (textual && !resultField.isEmpty() && lookupId != 0) {
            // Typed or picked: the drop-down lists the lookup module's values, filtered as one types.
            auto *combo = new QComboBox(P);
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert);
            combo->setToolTip(resultField);
            // Tag holds the lookup module and the tooltip the result field; pickInto reads both
            // back for F7.
            combo->setProperty("Tag", lookupId);
            // The empty first item lets the parameter be left blank.
            combo->addItem(QString());
            if (lookup)
                combo->addItems(lookup(lookupId, resultField));
            combo->completer()->setFilterMode(Qt::MatchContains);
            combo->completer()->setCompletionMode(QCompleter::PopupCompletion);
            combo->view()->setMinimumWidth(3 * width * r / 100);
            control = combo;
        } else if (textual) {
            auto *edit = new QLineEdit(P);
            edit->setToolTip(resultField);
            edit->setProperty("Tag", lookupId);
            // These two parameters are filled here and disabled; loadControls skips disabled
            // edits, so they keep these values.
            if (field == QLatin1String("VKUser")) {
                edit->setText(VkUser);
                edit->setEnabled(false);
            } else if (field == QLatin1String("APPUSERTYPE")) {
                edit->setText(QStringLiteral(u"系统用户"));
                edit->setEnabled(false);
            }
            control = edit;
        } else if (kind == QLatin1String("Date")) {
            control = new ParamDateEdit(P);
        } else if (kind == QLatin1String("Time")) {
            control = new ParamTimeEdit(P);
        }
        const int labelHeight = labels[i]->height();
        if (control) {
            control->setObjectName(field);
            // Each control's keys pass through eventFilter for Enter and F7.
            control->installEventFilter(this);
            control->adjustSize();
            // Centred on its label: a 24 px control beside a 16 px label sits 4 px higher, placed
            // 22 px right of the widest label.
            control->setGeometry(labelWidth + 22, top - (control->height() - labelHeight) / 2, width * r / 100,
                                 control->height());
            bindings_.append({control, field});
        }
        // A row without a control still takes its line, so the next control stays beside its label.
        top += labelHeight + 8;
        // E.g. a width of 120 and a labelWidth of 60 at r 100 need 244.
        dialogWidth = std::max(dialogWidth, (width + labelWidth + 64) * r / 100);
    }
    P->resize(std::max(P->width(), dialogWidth), P->height());
    // The dialog only grows, and is never narrower than 200.
    resize(std::max({width(), dialogWidth, 200}), height());
}

void TFTReport::loadControls()
{
    // A record being appended counts as a record: callers may fill it before the dialog shows.
    if (!Cds1.active() || (Cds1.isEmpty() && Cds1.state() == vk::DataSetState::Browse))
        return;
    // A field missing from Cds1 leaves its control untouched; a null or unassigned value empties
    // it.
    for (const Binding &b : bindings_) {
        const vk::Field *f = Cds1.findField(b.field);
        if (!f)
            continue;
        const vk::Variant v = f->value();
        if (auto *date = qobject_cast<ParamDateEdit *>(b.control))
            date->setDate(v.isNullOrUnassigned() ? QDate() : v.toDate());
        else if (auto *time = qobject_cast<ParamTimeEdit *>(b.control))
            time->setTime(v.isNullOrUnassigned() ? QTime() : vk::oleTimePart(v.toOleDate()));
        else if (auto *edit = qobject_cast<QLineEdit *>(b.control); edit && edit->isEnabled())
            edit->setText(v.isNullOrUnassigned() ? QString() : v.toString());
        else if (auto *combo = qobject_cast<QComboBox *>(b.control))
            combo->setCurrentText(v.isNullOrUnassigned() ? QString() : v.toString());
    }
}

void TFTReport::storeControls()
{
    // A browsing set is put into edit so fields can be written; one already editing or inserting
    // is written as it is.
    if (Cds1.state() == vk::DataSetState::Browse)
        Cds1.edit();
    for (const Binding &b : bindings_) {
        vk::Field *f = Cds1.findField(b.field);
        if (!f)
            continue;
        if (auto *date = qobject_cast<ParamDateEdit *>(b.control)) {
            QDate day;
            // Text that does not parse throws with the text quoted, and ActSaveExecute shows it;
            // text that parses to an invalid date clears the field.
            if (!ParseTypedDate(date->text(), day))
                throw std::runtime_error(QStringLiteral(u"“%1”不是日期").arg(date->text().trimmed()).toStdString());
            if (day.isValid())
                f->setValue(vk::Variant(day));
            else
                f->clear();
        } else if (auto *time = qobject_cast<ParamTimeEdit *>(b.control)) {
            QTime at;
            if (!ParseTypedTime(time->text(), at))
                throw std::runtime_error(QStringLiteral(u"“%1”不是时间").arg(time->text().trimmed()).toStdString());
            if (at.isValid())
                f->setValue(vk::Variant::fromOleDate(vk::toOleTime(at)));
            else
                f->clear();
        } else {
            auto *combo = qobject_cast<QComboBox *>(b.control);
            auto *edit = qobject_cast<QLineEdit *>(b.control);
            // A combo gives its current text, typed or picked; empty text clears the field, other
            // text is set through setAsString.
            const QString text = combo ? combo->currentText() : edit ? edit->text() : QString();
            if (text.isEmpty())
                f->clear();
            else
                f->setAsString(text);
        }
    }
}

void TFTReport::ActSaveExecute()
{
    // With no active set nothing is stored, and the dialog still closes with Ok.
    if (Cds1.active() && Cds1.state() != vk::DataSetState::Inactive) {
        try {
            storeControls();
            Cds1.post();
        } catch (const std::exception &e) {
            vk::messageBox(QString::fromUtf8(e.what()), vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Warning,
                           vk::ModalResult::None, true, this);
            return;
        }
    }
    // Reset so that showing the dialog again does not confirm by itself.
    FAutoConfirm = false;
    setModalResult(vk::ModalResult::Ok);
}

void TFTReport::ActCloseExecute()
{
    setModalResult(vk::ModalResult::Cancel);
}

void TFTReport::formShow()
{
    // A minimized dialog is restored before the controls are filled.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    loadControls();
    // The first parameter the user may change takes the input.
    for (const Binding &b : bindings_)
        if (b.control->isEnabled()) {
            b.control->setFocus(Qt::OtherFocusReason);
            break;
        }
    // With auto-confirm on, ActSave runs 500 ms later, after the dialog has shown.
    if (FAutoConfirm)
        Timer1->start();
}

bool TFTReport::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Enter moves on (Shift+Enter back); only a memo keeps its line break.
        if (enter && !qobject_cast<QPlainTextEdit *>(watched)) {
            // Without Shift this moves focus forward and with Shift back; the key is consumed
            // either way.
            focusNextPrevChild(!(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
        // Plain F7, with no Shift, Ctrl or Alt, opens the picker on an edit or combo; other keys
        // go on to the base filter.
        if (key->key() == Qt::Key_F7 &&
            !(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
            auto *control = qobject_cast<QWidget *>(watched);
            if (control && (qobject_cast<QLineEdit *>(control) || qobject_cast<QComboBox *>(control))) {
                pickInto(control);
                return true;
            }
        }
    }
    return vk::Form::eventFilter(watched, event);
}

void TFTReport::pickInto(QWidget *control)
{
    auto *combo = qobject_cast<QComboBox *>(control);
    auto *edit = qobject_cast<QLineEdit *>(control);
    const int module = control->property("Tag").toInt();
    const QString field = control->toolTip();
    // Nothing opens without a picker callback, on a disabled control, or without a lookup module
    // and result field, so an edit with Tag 0 ignores F7.
    if (!PickRecord || !control->isEnabled() || module == 0 || field.isEmpty())
        return;
    const QPointer<QWidget> alive(control);
    // The module goes as its number in text, with the result field and the control's current text.
    const vk::Variant picked = PickRecord(QString::number(module), field, combo ? combo->currentText() : edit->text());
    // The picker is modal: the dialog may have been closed meanwhile.
    if (!alive || picked.isNullOrUnassigned())
        return;
    // A picked value replaces the text; a null one leaves the text as it was.
    if (combo)
        combo->setCurrentText(picked.toString());
    else
        edit->setText(picked.toString());
}
