// Building and taking apart call texts, SQL quoting and wire number texts.
#include "protocol/CallText.h"

#include "text/Gb18030.h"

#include <cmath>

CallText::CallText(QByteArrayView name)
{
    text_.reserve(128);
    text_.append(name);
    text_.append('(');
}

CallText &CallText::arg(QByteArrayView key, QByteArrayView value)
{
    text_.append(key);
    text_.append(':');
    text_.append(value);
    text_.append(";;");
    return *this;
}

CallText &CallText::arg(QByteArrayView key, const QString &value)
{
    return arg(key, QByteArrayView(vk::toGb18030(value)));
}

CallText &CallText::raw(QByteArrayView text)
{
    text_.append(text);
    return *this;
}

QByteArray CallText::text() const
{
    return text_ + ");";
}

bool ParseCallText(QByteArrayView text, ParsedCall &out)
{
    const qsizetype open = text.indexOf('(');
    if (open <= 0)
        return false;
    out.name = text.first(open).toByteArray().trimmed();
    QByteArray rest = text.sliced(open + 1).toByteArray();
    while (!rest.isEmpty() && (rest.back() == '\n' || rest.back() == '\r' || rest.back() == ' '))
        rest.chop(1);
    if (rest.endsWith(");"))
        rest.chop(2);
    out.args = std::move(rest);
    return true;
}

static qsizetype findKey(const QByteArray &args, QByteArrayView key)
{
    qsizetype from = 0;
    while (true) {
        const qsizetype at = args.indexOf(key, from);
        if (at < 0)
            return -1;
        const qsizetype colon = at + key.size();
        if (colon < args.size() && args.at(colon) == ':' && (at == 0 || args.at(at - 1) == ';'))
            return colon + 1;
        from = at + 1;
    }
}

QByteArray ParsedCall::value(QByteArrayView key) const
{
    const qsizetype start = findKey(args, key);
    if (start < 0)
        return {};
    const qsizetype end = args.indexOf(";;", start);
    return end < 0 ? args.mid(start) : args.mid(start, end - start);
}

bool ParsedCall::has(QByteArrayView key) const
{
    return findKey(args, key) >= 0;
}

QString ParsedCall::text(QByteArrayView key) const
{
    return vk::fromGb18030(value(key)).trimmed();
}

QByteArray FloatText(double value)
{
    // QByteArray::number never uses the locale.
    return QByteArray::number(value, 'g', 15);
}

bool ParseFloatText(QByteArrayView text, double &value)
{
    const QByteArray trimmed = text.toByteArray().trimmed();
    if (trimmed.isEmpty())
        return false;
    bool ok = false;
    const double parsed = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}
