// Turns a formula as written into the evaluator's text: one character per operator, no blanks,
// upper case, ended by the terminator "=".
#include "calc/Expression.h"

#include <string>

namespace vk {

namespace {

constexpr qsizetype kMaxTextLength = 65535;

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Blanks go, "%" becomes "/100" and a digit's "E-" becomes "/10^" (1.5E-3 is 1.5/10^3). Walking
// from the end keeps the positions still to be looked at unchanged.
QString expandNumberForms(const QString &expr)
{
    QString s = expr;
    for (qsizetype i = s.size() - 1; i >= 0; --i) {
        const QChar c = s[i];
        if (c == u' ')
            s.remove(i, 1);
        else if (c == u'%')
            s.replace(i, 1, QStringLiteral("/100"));
        else if (c == u'E' && i > 0 && isDigit(s[i - 1]) && i + 1 < s.size() && s[i + 1] == u'-')
            s.replace(i, 2, QStringLiteral("/10^"));
    }
    return s;
}

struct Replacement {
    const char16_t *from;
    const char16_t *to;
};

// In this order: "XOR" must go before "OR", the bracketed minus before the comparisons.
constexpr Replacement kReplacements[] = {
    {u"MOD", u"M"}, {u"DIV", u"V"},    {u"AND", u"A"},  {u"XOR", u"X"},  {u"OR", u"O"},     {u"SHL", u"L"},
    {u"SHR", u"R"}, {u",-", u",0-"},   {u"(-", u"(0-"}, {u"TRUE", u"1"}, {u"FALSE", u"0"},  {u">=", u"}"},
    {u"=>", u"}"},  {u"\u2265", u"}"}, {u"<=", u"{"},   {u"=<", u"{"},   {u"\u2264", u"{"},
};

} // namespace

QString normalizeExpression(const QString &expr)
{
    QString s = expandNumberForms(expr).toUpper();
    s.remove(u' ');
    for (const Replacement &r : kReplacements) {
        // The tables' own storage: no string is built per call.
        const QString from =
            QString::fromRawData(reinterpret_cast<const QChar *>(r.from), std::char_traits<char16_t>::length(r.from));
        if (!s.contains(from))
            continue;
        s.replace(from, QString::fromRawData(reinterpret_cast<const QChar *>(r.to),
                                             std::char_traits<char16_t>::length(r.to)));
    }
    const qsizetype end = s.indexOf(u'=');
    if (end >= 0)
        s.truncate(end + 1);
    else
        s += u'=';
    if (s.startsWith(u'-'))
        s.prepend(u'0');
    if (s.startsWith(u'.'))
        s.prepend(u'0');
    if (s.size() > kMaxTextLength)
        throw CalcError(QStringLiteral("Expression too long"));
    return s;
}

QString bracketNegative(const QString &s)
{
    return s.startsWith(u'-') ? u'(' + s + u')' : s;
}

} // namespace vk
