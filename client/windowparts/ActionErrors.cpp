// Errors that reach a window's action, shown in the user's words (see ActionErrors.h).
#include "windowparts/ActionErrors.h"

#include "common/Captions.h"
#include "dataset/DataSet.h"
#include "forms/MessageBox.h"

#include <QPointer>
#include <QRegularExpression>
#include <QWidget>

#include <array>

namespace {

// The data layer's messages and the stored-query runner's, each with its Chinese form ("%1",
// "%2" take the captured parts).
struct Wording {
    const char *pattern;
    const char16_t *words;
};

constexpr std::array kWordings{
    Wording{"^Field '(.+)' must have a value$", u"字段“%1”不可以为空值!"},
    Wording{"^Field value required\\.$", u"有必录字段值为空!"},
    Wording{"^(?:.*: )?Field '(.+)' not found$", u"找不到字段“%1”"},
    Wording{"^Field '(.+)' cannot be modified$", u"字段“%1”不能修改"},
    Wording{"^Field '(.+)': (.*)$", u"字段“%1”的值不合法：%2"},
    Wording{"^Dataset not in edit or insert mode$", u"数据不在编辑状态"},
    Wording{"^Cannot perform this operation on a closed dataset$", u"数据没有打开，不能进行此操作"},
    Wording{"^Cannot perform this operation on an empty dataset$", u"没有数据，不能进行此操作"},
    Wording{"^Cannot modify a read-only dataset$", u"数据只读，不能修改"},
    Wording{"^Record not found$", u"找不到记录"},
    Wording{"^The texts of the rows would take more than (\\d+) bytes$", u"数据的文字超过 %1 字节，不能再存入"},
    Wording{"^'(.*)' is not a valid boolean value$", u"“%1”不是有效的逻辑值"},
    Wording{"^no stored query (.*)$", u"找不到查询“%1”"},
    Wording{"^stored query (.*) gave no data$", u"查询“%1”没有返回数据"},
};

bool HoldsChinese(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    return false;
}

void Show(const QPointer<QWidget> &window, const QString &text)
{
    vk::messageBox(text, vk::CaptionError, vk::MsgButtons::Ok, vk::MsgIcon::Error, vk::ModalResult::None, true,
                   window.data());
}

// The Chinese form of a known message; empty for any other text.
QString Worded(const QString &text)
{
    for (const Wording &w : kWordings) {
        const QRegularExpressionMatch m = QRegularExpression(QString::fromLatin1(w.pattern)).match(text);
        if (!m.hasMatch())
            continue;
        QString words = QString::fromUtf16(w.words);
        for (int i = m.lastCapturedIndex(); i >= 1; --i)
            words.replace(QLatin1Char('%') + QString::number(i), m.captured(i));
        return words;
    }
    return QString();
}

} // namespace

QString KnownErrorWords(const QString &text)
{
    const QString words = Worded(text.trimmed());
    return words.isEmpty() ? text : words;
}

QString ActionErrorText(const std::exception &error)
{
    const QString text = QString::fromUtf8(error.what()).trimmed();
    if (const QString words = Worded(text); !words.isEmpty())
        return words;
    if (text.isEmpty())
        return QStringLiteral(u"操作未能完成。");
    return HoldsChinese(text) ? text : QStringLiteral(u"操作未能完成：") + text;
}

bool RunAction(QWidget *window, const std::function<void()> &action, const std::function<void()> &recover)
{
    const QPointer<QWidget> alive(window);
    QString message;
    try {
        action();
        return true;
    } catch (const vk::AbortError &) {
    } catch (const std::exception &e) {
        message = ActionErrorText(e);
    } catch (...) {
        message = QStringLiteral(u"操作未能完成。");
    }
    if (alive && recover)
        recover();
    if (!message.isEmpty())
        Show(alive, message);
    return false;
}
