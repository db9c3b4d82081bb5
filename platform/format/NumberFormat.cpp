// Number display patterns (see NumberFormat.h).
#include "format/NumberFormat.h"

#include "format/ChineseUpperAmount.h"
#include "format/DecimalDigits.h"
#include "format/PatternSections.h"

namespace vk {

NumberFormat::NumberFormat(const QString &pattern)
    : pattern_(pattern)
{
    if (pattern_.isEmpty())
        return;
    chineseUpper_ = isChineseUpperPattern(pattern_);
    if (chineseUpper_)
        return;
    for (const QString &text : splitPatternSections(pattern_))
        sections_.append(compile(text));
}

NumberFormat::Section NumberFormat::compile(const QString &text)
{
    Section s;
    s.empty = text.isEmpty();
    bool afterPoint = false;
    int firstZero = -1; // integer placeholder number of the first "0"
    auto literal = [&s](QStringView t) {
        if (!s.tokens.isEmpty() && s.tokens.back().kind == Token::Literal)
            s.tokens.back().text += t;
        else
            s.tokens.append(Token{Token::Literal, t.toString()});
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"') {
            qsizetype end = text.indexOf(c, i + 1);
            if (end < 0)
                end = text.size();
            literal(QStringView(text).mid(i + 1, end - i - 1));
            i = end;
        } else if (c == u'0' || c == u'#') {
            s.tokens.append(Token{c == u'0' ? Token::Zero : Token::Hash, {}});
            if (afterPoint) {
                ++s.maxDec;
                if (c == u'0')
                    s.minDec = s.maxDec;
            } else {
                if (c == u'0' && firstZero < 0)
                    firstZero = s.intPlaceholders;
                ++s.intPlaceholders;
            }
        } else if (c == u'.' && !afterPoint) {
            afterPoint = true;
            s.tokens.append(Token{Token::Point, {}});
        } else if (c == u',') {
            if (!afterPoint)
                s.thousands = true;
        } else {
            literal(QStringView(&c, 1));
        }
    }
    s.minInt = firstZero < 0 ? 0 : s.intPlaceholders - firstZero;
    if (!s.tokens.isEmpty() && s.tokens.front().kind == Token::Literal)
        s.prefix = s.tokens.front().text;
    if (s.tokens.size() > 1 && s.tokens.back().kind == Token::Literal)
        s.suffix = s.tokens.back().text;
    return s;
}

int NumberFormat::decimals() const
{
    if (chineseUpper_)
        return 2; // to the fen
    return sections_.isEmpty() ? 0 : sections_.front().maxDec;
}

int NumberFormat::minDecimals() const
{
    return sections_.isEmpty() ? 0 : sections_.front().minDec;
}

QString NumberFormat::layOut(const Section &s, DecimalDigits magnitude)
{
    magnitude.roundTo(s.maxDec);
    QString intText = magnitude.integerDigits();
    if (intText.size() < s.minInt)
        intText.prepend(QString(s.minInt - intText.size(), u'0'));
    if (s.thousands)
        for (qsizetype i = intText.size() - 3; i > 0; i -= 3)
            intText.insert(i, u',');
    QString frac = magnitude.fractionDigits(s.maxDec);
    while (frac.size() > s.minDec && frac.endsWith(u'0'))
        frac.chop(1);

    // Integer digits fill the placeholders from the right; the first takes what is left over.
    QString out;
    int intSeen = 0, fracSeen = 0;
    qsizetype intUsed = 0; // characters of intText placed so far
    bool intPlaced = s.intPlaceholders > 0;
    for (const Token &t : s.tokens) {
        switch (t.kind) {
        case Token::Literal: out += t.text; break;
        case Token::Zero:
        case Token::Hash:
            if (intSeen < s.intPlaceholders) {
                ++intSeen;
                const int placeholdersRight = s.intPlaceholders - intSeen;
                const qsizetype take = intSeen == 1 ? std::max<qsizetype>(0, intText.size() - placeholdersRight)
                                                    : (intText.size() - intUsed > placeholdersRight ? 1 : 0);
                out += QStringView(intText).mid(intUsed, take);
                intUsed += take;
            } else {
                if (fracSeen < frac.size())
                    out += frac[fracSeen];
                ++fracSeen;
            }
            break;
        case Token::Point:
            if (!intPlaced) {
                out += intText; // ".00" still shows the integer part
                intPlaced = true;
            }
            if (!frac.isEmpty())
                out += u'.';
            break;
        }
    }
    return out;
}

QString NumberFormat::render(const DecimalDigits &value, bool negative, bool isZero) const
{
    const Section &positive = sections_.front();
    const Section *use = &positive;
    bool ownSign = false; // the section writes the sign itself
    if (negative && sections_.size() > 1 && !sections_[1].empty) {
        use = &sections_[1];
        ownSign = true;
    } else if (isZero && sections_.size() > 2 && !sections_[2].empty) {
        use = &sections_[2];
    }
    if (use->empty)
        return QString();
    DecimalDigits magnitude = value;
    magnitude.negative = false;
    QString text = layOut(*use, magnitude);
    if (negative && !ownSign) {
        DecimalDigits rounded = magnitude;
        rounded.roundTo(use->maxDec);
        if (!rounded.isZero())
            text.prepend(u'-');
    }
    return text;
}

QString NumberFormat::format(double value) const
{
    if (chineseUpper_)
        return formatChineseUpper(value);
    if (sections_.isEmpty())
        return QString::number(value, 'g', 15);
    // Large amounts keep the decimals the pattern shows: 12345678901234.56 is not …234.60.
    DecimalDigits d;
    if (!(decimals() > 0 ? DecimalDigits::fromDouble(value, decimals(), d) : DecimalDigits::fromDouble(value, d)))
        return value != value ? QStringLiteral("NAN") : value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    return render(d, value < 0, value == 0);
}

QString NumberFormat::formatDecimal(const QString &decimalText) const
{
    DecimalDigits d;
    if ((sections_.isEmpty() && !chineseUpper_) || !DecimalDigits::fromText(decimalText, d))
        return decimalText;
    if (chineseUpper_)
        return formatChineseUpper(d);
    return render(d, d.negative, d.isZero());
}

std::optional<double> NumberFormat::parse(const QString &text) const
{
    const QString t = text.trimmed();
    if (t.isEmpty() || chineseUpper_)
        return std::nullopt;
    auto read = [](QString s) -> std::optional<double> {
        s.remove(u',');
        s.remove(u' ');
        bool ok = false;
        const double v = s.toDouble(&ok);
        return ok ? std::optional<double>(v) : std::nullopt;
    };
    // The negative section first: its literal text tells a negative value apart.
    for (int i : {1, 0, 2}) {
        if (i >= sections_.size() || sections_[i].empty)
            continue;
        const Section &s = sections_[i];
        if (s.prefix.isEmpty() && s.suffix.isEmpty() && i == 1)
            continue; // nothing marks the negative section
        // The positive section may carry the sign in front of its text ("-$5.00").
        const bool signed_ = i == 0 && t.startsWith(u'-') && !s.prefix.startsWith(u'-');
        const QString body = signed_ ? t.mid(1) : t;
        if (body.size() < s.prefix.size() + s.suffix.size() || !body.startsWith(s.prefix) || !body.endsWith(s.suffix))
            continue;
        if (auto v = read(body.mid(s.prefix.size(), body.size() - s.prefix.size() - s.suffix.size())))
            return i == 1 ? -std::abs(*v) : signed_ ? -*v : *v;
    }
    return read(t);
}

} // namespace vk
