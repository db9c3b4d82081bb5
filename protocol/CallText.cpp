// Building and taking apart call texts, SQL quoting and wire number texts.
#include "protocol/CallText.h"

#include "text/Gb18030.h"

#include <cmath>
#include <cstring>
#include <utility>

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

bool FitsPlainValue(const QString &text)
{
    return !text.contains(QLatin1String(";;")) && !text.endsWith(QLatin1Char(';'));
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

QByteArray CallText::take() &&
{
    text_.append(");");
    return std::move(text_);
}

static qsizetype argumentsEnd(const char *data, qsizetype size)
{
    while (size > 0 && (data[size - 1] == '\n' || data[size - 1] == '\r' || data[size - 1] == ' '))
        --size;
    if (size >= 2 && data[size - 2] == ')' && data[size - 1] == ';')
        size -= 2;
    return size;
}

bool ParseCallText(QByteArrayView text, ParsedCall &out)
{
    const qsizetype open = text.indexOf('(');
    if (open <= 0)
        return false;
    out.name = text.first(open).toByteArray().trimmed();
    const QByteArrayView rest = text.sliced(open + 1);
    out.args = rest.first(argumentsEnd(rest.data(), rest.size())).toByteArray();
    out.noteKeys();
    return true;
}

bool ParseCallTextInPlace(QByteArray &&text, ParsedCall &out)
{
    const qsizetype open = text.indexOf('(');
    if (open <= 0)
        return false;
    out.name = QByteArrayView(text).first(open).toByteArray().trimmed();
    // Dropping the front only moves the start within the buffer.
    text.truncate(open + 1 + argumentsEnd(text.constData() + open + 1, text.size() - open - 1));
    text.remove(0, open + 1);
    out.args = std::move(text);
    out.noteKeys();
    return true;
}

void ParsedCall::noteKeys()
{
    keys_.clear();
    const char *data = args.constData();
    const qsizetype size = args.size();
    std::size_t open = 0; // the first noted key whose value has no end yet
    qsizetype at = 0;     // where a key may start: the start, or right after a ';'
    for (;;) {
        qsizetype stop = at;
        while (stop < size && data[stop] != ':' && data[stop] != ';')
            ++stop;
        if (stop < size && data[stop] == ':')
            keys_.push_back({at, stop - at, stop + 1, size});
        if (stop >= size)
            break;
        const auto *semi = static_cast<const char *>(std::memchr(data + stop, ';', std::size_t(size - stop)));
        if (!semi)
            break;
        const qsizetype s = semi - data;
        if (s + 1 < size && data[s + 1] == ';')
            for (; open < keys_.size(); ++open)
                keys_[open].ValueEnd = s;
        at = s + 1;
    }
    notedData_ = data;
    notedSize_ = size;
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

bool ParsedCall::find(QByteArrayView key, qsizetype &start, qsizetype &end) const
{
    // The noted keys stop at the first ':' or ';': a key holding either is looked for the long way.
    if (notedData_ == args.constData() && notedSize_ == args.size() && !key.isEmpty() && !key.contains(':') &&
        !key.contains(';')) {
        const char *data = args.constData();
        for (const Key &noted : keys_)
            if (noted.Size == key.size() && std::memcmp(data + noted.At, key.data(), std::size_t(key.size())) == 0) {
                start = noted.ValueAt;
                end = noted.ValueEnd;
                return true;
            }
        return false;
    }
    start = findKey(args, key);
    if (start < 0)
        return false;
    end = args.indexOf(";;", start);
    if (end < 0)
        end = args.size();
    return true;
}

QByteArrayView ParsedCall::view(QByteArrayView key) const
{
    qsizetype start = 0;
    qsizetype end = 0;
    if (!find(key, start, end))
        return {};
    return QByteArrayView(args).sliced(start, end - start);
}

QByteArray ParsedCall::value(QByteArrayView key) const
{
    return view(key).toByteArray();
}

bool ParsedCall::has(QByteArrayView key) const
{
    qsizetype start = 0;
    qsizetype end = 0;
    return find(key, start, end);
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
