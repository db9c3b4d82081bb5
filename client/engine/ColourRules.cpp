// Reading and writing cell colour rules (see ColourRules.h).
#include "engine/ColourRules.h"

#include "dataset/DateTime.h"

#include <cmath>

// The message is the offending rule line itself.
ColourRuleError::ColourRuleError(const QString &line)
    : std::runtime_error(line.toStdString())
{}

const QStringList &ColourConnectives()
{
    // Order matters: RuleColor treats the first two words as narrowing and the third as the
    // alternative.
    static const QStringList words{QStringLiteral(u"如果"), QStringLiteral(u"并且"), QStringLiteral(u"或者")};
    return words;
}

const QStringList &ColourRelations()
{
    // Positions match the Relation enum, which relationOf reaches by index, so reordering either
    // one breaks the mapping.
    static const QStringList words{QStringLiteral(u"等于"),       QStringLiteral(u"大于"),
                                   QStringLiteral(u"大于或等于"), QStringLiteral(u"小于"),
                                   QStringLiteral(u"小于或等于"), QStringLiteral(u"过去多于"),
                                   QStringLiteral(u"未到少于")};
    return words;
}

namespace {

enum class Relation { Equal, Greater, GreaterOrEqual, Less, LessOrEqual, PastMoreThan, DueInLessThan, Unknown };

Relation relationOf(const QString &word)
{
    const qsizetype i = ColourRelations().indexOf(word);
    return i < 0 ? Relation::Unknown : static_cast<Relation>(i);
}

// Cells that compare as numbers; a date-time counts as its day number, so the
// day relations work on date columns.
bool isNumberCell(const vk::Variant &v)
{
    switch (v.type()) {
    case vk::VariantType::Int:
    case vk::VariantType::Double:
    case vk::VariantType::Currency:
    case vk::VariantType::Bcd:
    case vk::VariantType::DateTime: return true;
    default: return false;
    }
}

bool readNumber(const QString &text, double &out)
{
    bool ok = false;
    out = text.trimmed().toDouble(&ok);
    // Text that does not parse, and infinity or NaN, is not a number, so such a condition falls
    // back to text equality.
    return ok && std::isfinite(out);
}

// The relation and value text of a condition line: after the first "] ", the
// relation runs to the first " (", the value from there to the next ")".
void splitCondition(const QString &line, QString &relation, QString &valueText)
{
    // For "c [Qty] r (5)" as ColourConditionLine writes it, relation is "r" and value "5". A value
    // holding ')' is cut at that character, and a missing " (" leaves both empty.
    const qsizetype close = line.indexOf(QLatin1String("] "));
    const QString rest = close < 0 ? line.mid(1) : line.mid(close + 2);
    const qsizetype open = rest.indexOf(QLatin1String(" ("));
    relation = open < 0 ? QString() : rest.left(open);
    const qsizetype end = open < 0 ? -1 : rest.indexOf(QLatin1Char(')'), open + 2);
    valueText = end < 0 ? QString() : rest.mid(open + 2, end - open - 2);
}

bool testLine(const vk::Variant &value, const QString &line, QDate today)
{
    QString relation, valueText;
    splitCondition(line, relation, valueText);
    return TestColorCondition(value, relation, valueText, today);
}

// The number after the first "：", blanks skipped; "$" or "0x" introduce hexadecimal digits.
bool readColour(const QString &line, quint32 &out)
{
    // The colon is the full-width one; without it the whole line is read.
    const qsizetype colon = line.indexOf(QChar(u'：'));
    QString text = line.mid(colon + 1).trimmed();
    bool negative = false;
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) {
        negative = text.front() == QLatin1Char('-');
        text.remove(0, 1);
    }
    int base = 10;
    if (text.startsWith(QLatin1Char('$'))) {
        text.remove(0, 1);
        base = 16;
    } else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        text.remove(0, 2);
        base = 16;
    }
    // A sign after the prefix, as in "$-1", is refused, and so is an empty number.
    if (text.isEmpty() || text.front() == QLatin1Char('-') || text.front() == QLatin1Char('+'))
        return false;
    bool ok = false;
    const qulonglong n = text.toULongLong(&ok, base);
    // A 32-bit integer: hexadecimal takes every bit pattern, decimal the signed range.
    const qulonglong limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    if (!ok || n > limit)
        return false;
    // A negative value is stored as its two's complement: "-1" gives 0xFFFFFFFF and "-2147483648"
    // gives 0x80000000.
    out = negative ? static_cast<quint32>(0u - static_cast<quint32>(n)) : static_cast<quint32>(n);
    return true;
}

QStringList linesOf(const QString &text)
{
    // A trailing CR is dropped so that CR LF text gives the same lines as LF text.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    return lines;
}

} // namespace

bool TestColorCondition(const vk::Variant &value, const QString &relation, const QString &valueText, QDate today)
{
    const Relation r = relationOf(relation);
    double n = 0;
    // The cell's day number is compared with today's day number only for the two day relations.
    if (readNumber(valueText, n) && isNumberCell(value)) {
        const double v = value.toDouble();
        const double days = vk::toOleDate(today);
        switch (r) {
        case Relation::Equal: return v == n;
        case Relation::Greater: return v > n;
        case Relation::GreaterOrEqual: return v >= n;
        case Relation::Less: return v < n;
        case Relation::LessOrEqual: return v <= n;
        // A cell at day D with today at D+5 is past more than 3 days (5 > 3), and it is also due
        // in less than 3 days (-5 < 3).
        case Relation::PastMoreThan: return days - v > n;
        case Relation::DueInLessThan: return v - days < n;
        case Relation::Unknown: return false;
        }
        return false;
    }
    // Otherwise only equality applies, comparing the cell's text with the value text exactly;
    // arrays and byte values never match.
    return r == Relation::Equal && !value.isArray() && !value.isBytes() && value.toString() == valueText;
}

std::optional<quint32> RuleColor(const vk::Variant &value, const QString &ruleText, QDate today)
{
    if (ruleText.trimmed().isEmpty())
        return std::nullopt;
    // Left to right without precedence: "并且" narrows while the result holds,
    // "或者" is tried only when it does not.
    bool ok = true;
    // Each colour line closes a block: it returns its colour when the block held, and otherwise
    // resets the result for the next block, so the first block that holds wins; lines starting
    // with none of these words are ignored.
    for (const QString &line : linesOf(ruleText)) {
        if (ok && (line.startsWith(ColourConnectives()[0]) || line.startsWith(ColourConnectives()[1])))
            ok = testLine(value, line, today);
        if (!ok && line.startsWith(ColourConnectives()[2]))
            ok = testLine(value, line, today);
        if (line.startsWith(ColourLineStart)) {
            if (ok) {
                quint32 color = 0;
                // A malformed colour raises only when its block holds; BadColourLine finds such
                // lines beforehand.
                if (!readColour(line, color))
                    throw ColourRuleError(line);
                return color;
            }
            ok = true;
        }
    }
    return std::nullopt;
}

void GetRuleColor(const vk::Variant &value, const QString &ruleText, quint32 &color, QDate today)
{
    // When no block matches, color keeps the value the caller set.
    if (const std::optional<quint32> c = RuleColor(value, ruleText, today))
        color = *c;
}

QString BadColourLine(const QString &ruleText)
{
    for (const QString &line : linesOf(ruleText)) {
        quint32 color = 0;
        // Returns the first colour line that readColour refuses, and an empty text when every
        // colour line reads.
        if (line.startsWith(ColourLineStart) && !readColour(line, color))
            return line;
    }
    return QString();
}

bool LocksColumn(const QString &ruleText)
{
    // The lock text may appear anywhere in the rule, not only at the start of a line.
    return ruleText.contains(ColumnLockLine);
}

QColor ColorFromWindows(quint32 color)
{
    // Windows colour layout: red is in the low byte and blue in the third, and the top byte is
    // ignored, so 0x0000FF is pure red.
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

quint32 WindowsColorOf(const QColor &color)
{
    // Alpha is dropped; the result is the inverse of ColorFromWindows.
    const QColor rgb = color.toRgb();
    return static_cast<quint32>(rgb.red()) | static_cast<quint32>(rgb.green()) << 8 |
           static_cast<quint32>(rgb.blue()) << 16;
}

QString ColourConditionLine(const QString &connective, const QString &caption, const QString &relation,
                            const QString &value)
{
    return connective + QStringLiteral(" [") + caption + QStringLiteral("] ") + relation + QStringLiteral(" (") +
           value + QLatin1Char(')');
}

QString ColourLine(const QColor &color)
{
    // Six upper-case hex digits follow "$"; pure blue, for example, gives "$FF0000", which
    // readColour reads back.
    return ColourLineStart + QStringLiteral(" $") +
           QStringLiteral("%1").arg(WindowsColorOf(color), 6, 16, QLatin1Char('0')).toUpper();
}
