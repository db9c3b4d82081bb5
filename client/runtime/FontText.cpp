// The font text codec.
#include "runtime/FontText.h"

#include "text/Gb18030.h"

namespace {

// The value is cut to 32 bits and printed unsigned, padded but never cut to width. Height -12
// gives "fffffff4" and size 9 at width 4 gives "0009".
QString hexField(qint64 value, int width)
{
    return QString::number(quint32(qint32(value)), 16).rightJustified(width, QLatin1Char('0'));
}

// A parsed unsigned value is reinterpreted as signed, so "fffffff4" reads back as -12. An empty or
// non-hex slice fails.
bool readHex(const QString &text, int from, int width, int &out)
{
    bool ok = false;
    const quint32 v = text.mid(from, width).toUInt(&ok, 16);
    out = qint32(v);
    return ok;
}

} // namespace

SettingFontSpec SettingFont;

QFont SettingFontSpec::toQFont() const
{
    QFont f(name);
    // A size of zero or less falls back to 9 points.
    f.setPointSize(size > 0 ? size : 9);
    f.setBold(style & 1);
    f.setItalic(style & 2);
    f.setUnderline(style & 4);
    f.setStrikeOut(style & 8);
    return f;
}

void SettingFontSpec::assign(const QFont &font)
{
    name = font.family();
    size = font.pointSize() > 0 ? font.pointSize() : size;
    // Rounded to the nearest pixel: size 9 at 96 ppi gives (864 + 36) / 72 = 12, so the height is
    // -12.
    height = -((size * ppi + 36) / 72);
    style = (font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) | (font.underline() ? 4 : 0) | (font.strikeOut() ? 8 : 0);
}

QString FontToString(const SettingFontSpec &f)
{
    // The header takes 8+8+4+4+1+2+1+4 = 32 characters, and the name follows it.
    return hexField(f.color, 8) + hexField(f.height, 8) + hexField(f.size, 4) + hexField(f.ppi, 4) +
           hexField(f.pitch, 1) + hexField(f.charset, 2) + hexField(f.style, 1) +
           hexField(vk::toGb18030(f.name).size(), 4) + f.name;
}

bool FontFromString(const QString &text, SettingFontSpec &font)
{
    if (text.size() <= 32)
        return true;
    // Works on a copy, so a bad field leaves font unchanged.
    SettingFontSpec f = font;
    int color = 0, length = 0;
    if (!readHex(text, 0, 8, color) || !readHex(text, 8, 8, f.height) || !readHex(text, 16, 4, f.size) ||
        !readHex(text, 20, 4, f.ppi) || !readHex(text, 24, 1, f.pitch) || !readHex(text, 25, 2, f.charset) ||
        !readHex(text, 27, 1, f.style) || !readHex(text, 28, 4, length))
        return false;
    f.color = quint32(color);
    // The size decides the height, as it is set after it.
    if (f.size > 0)
        f.height = -((f.size * (f.ppi > 0 ? f.ppi : 96) + 36) / 72);
    // The rest of the text is encoded and cut to length bytes, so the count matches what
    // FontToString wrote.
    f.name = vk::fromGb18030(vk::toGb18030(text.mid(32)).left(length));
    font = f;
    return true;
}
