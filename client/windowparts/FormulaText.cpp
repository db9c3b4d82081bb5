// The text of field formulas (see FormulaText.h).
#include "windowparts/FormulaText.h"

#include "windowparts/RecentTexts.h"

#include "calc/Expression.h"

#include <cmath>

namespace {

const QLatin1String kUpdateAll("UpdateAll:");
const QLatin1String kSumList("SumList(");
const QLatin1String kFindfun("FindfunValue(");

} // namespace

namespace {

QList<FormulaStatement> ReadStatements(const QString &text)
{
    QList<FormulaStatement> out;
    qsizetype from = 0;
    for (qsizetype end = text.indexOf(QLatin1Char(';')); end >= 0; end = text.indexOf(QLatin1Char(';'), from)) {
        const QString body = text.mid(from, end - from);
        from = end + 1;
        FormulaStatement s;
        if (body.trimmed() == QLatin1String("GO")) {
            s.kind = FormulaStatement::Kind::Go;
            out.append(s);
            continue;
        }
        const qsizetype eq = body.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        QString target = body.left(eq).trimmed();
        s.expression = body.mid(eq + 1);
        if (target.startsWith(kUpdateAll)) {
            s.kind = FormulaStatement::Kind::UpdateAll;
            target = target.mid(kUpdateAll.size());
            if (target.startsWith(QLatin1Char('['))) {
                const qsizetype close = target.indexOf(QLatin1Char(']'));
                if (close > 0) {
                    s.mode = target.mid(1, close - 1);
                    target = target.mid(close + 1);
                }
            }
        }
        const qsizetype bang = target.indexOf(QLatin1Char('!'));
        if (bang >= 0) {
            if (s.kind != FormulaStatement::Kind::UpdateAll)
                s.kind = FormulaStatement::Kind::Dataset;
            s.dataset = target.left(bang).trimmed();
            s.field = target.mid(bang + 1).trimmed();
        } else {
            // "UpdateAll:" without a dataset names none: the runner reports the empty name.
            s.field = target;
        }
        out.append(s);
    }
    return out;
}

QString ReadSumListDestination(const QString &text)
{
    qsizetype from = 0;
    for (qsizetype end = text.indexOf(QLatin1Char(';')); end >= 0; end = text.indexOf(QLatin1Char(';'), from)) {
        const QString body = text.mid(from, end - from);
        from = end + 1;
        if (body.contains(kSumList)) {
            const qsizetype eq = body.indexOf(QLatin1Char('='));
            return eq < 0 ? QString() : body.left(eq).trimmed();
        }
    }
    return QString();
}

} // namespace

QList<FormulaStatement> ParseFormula(const QString &text)
{
    // A fill of many lines runs the same few formula texts on every line: each is read once.
    thread_local KeptTexts<QList<FormulaStatement>> read;
    return read.get(text, [&] { return ReadStatements(text); });
}

QString SumListDestination(const QString &text)
{
    // Each line of a fill asks again for the same few texts.
    thread_local QString lastText, lastDestination;
    if (text == lastText)
        return lastDestination;
    QString destination = ReadSumListDestination(text);
    lastText = text;
    lastDestination = destination;
    return destination;
}

SumListTarget SumListTargetOf(const QString &text)
{
    // Asked with each line's target formula on every handler of a fill.
    thread_local RecentTexts<SumListTarget> recent;
    if (const SumListTarget *t = recent.find(text))
        return *t;
    SumListTarget t;
    t.sums = text.contains(kSumList);
    if (t.sums) {
        t.destination = SumListDestination(text);
        t.bang = t.destination.indexOf(QLatin1Char('!'));
        t.dataset = t.bang < 0 ? QString() : t.destination.left(t.bang);
        t.field = t.destination.mid(t.bang + 1);
    }
    recent.keep(text, t);
    return t;
}

QString ReferenceText(const QString &value)
{
    return value.isEmpty() ? QStringLiteral("0") : vk::bracketNegative(value);
}

double TypedNumber(const QString &text, bool *ok)
{
    // Its digits and the power of ten are exact doubles: their quotient is the decimal rounded
    // once, which is what the general reading gives.
    const qsizetype n = text.size();
    qsizetype i = n > 0 && text.at(0) == QLatin1Char('-') ? 1 : 0;
    const bool negative = i == 1;
    quint64 digits = 0;
    int count = 0, decimals = 0;
    bool point = false;
    for (; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c >= u'0' && c <= u'9') {
            digits = digits * 10 + (c - u'0');
            ++count;
            decimals += point ? 1 : 0;
        } else if (c == u'.' && !point && count > 0 && i + 1 < n) {
            point = true;
        } else {
            count = 0; // anything else: the general reading
            break;
        }
    }
    if (count == 0 || count > 15) {
        // "inf" and "nan" read as numbers, but no line can hold them.
        bool read = false;
        const double d = text.trimmed().toDouble(&read);
        read = read && std::isfinite(d);
        if (ok)
            *ok = read;
        return read ? d : 0;
    }
    static constexpr double kTens[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (ok)
        *ok = true;
    const double v = static_cast<double>(digits) / kTens[decimals];
    return negative ? -v : v;
}

QString NumberText(long double v)
{
    // A whole number (quantities mostly) is its digits: the fixed form below ends in ".0000000000"
    // that is cut off again, and takes the slow exact conversion on the way.
    const double d = static_cast<double>(v);
    if (d == std::trunc(d) && std::fabs(d) < 9007199254740992.0)
        return QString::number(static_cast<qint64>(d));
    QString s = QString::number(d, 'f', 10);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

bool NumberTextValue(long double v, long double &value)
{
    const double d = static_cast<double>(v);
    const double magnitude = std::fabs(d);
    if (!(magnitude < 9007199254740992.0)) // NaN, infinities and the texts of 2^53 and up
        return false;
    // The whole part and the ten decimals NumberText writes, rounded half away from zero on
    // the exact binary value as the text is: frac = m * 2^(e - 53) exactly, times 10^10 = m *
    // 5^10 * 2^(e - 43) in 128 bits.
    auto whole = static_cast<quint64>(std::trunc(magnitude));
    const double frac = magnitude - std::trunc(magnitude); // exact
    quint64 tenths = 0;                                    // the fraction's ten decimals
    if (frac != 0) {
        int e = 0;
        const double f = std::frexp(frac, &e); // frac = f * 2^e, f in [0.5, 1), e <= 0
        const auto m = static_cast<unsigned __int128>(std::ldexp(f, 53));
        const unsigned __int128 p = m * 9765625u; // 5^10
        const int shift = 43 - e;                 // >= 43
        if (shift < 120) {
            tenths = static_cast<quint64>(p >> shift);
            const unsigned __int128 rest = p - (static_cast<unsigned __int128>(tenths) << shift);
            if (rest >= (static_cast<unsigned __int128>(1) << (shift - 1)))
                ++tenths;
        }
        if (tenths == 10000000000ull) {
            ++whole;
            tenths = 0;
        }
    }
    // "12.5" reads as 12 + 5/10, which is 12 + 5000000000/10^10 rounded once; "(-12.5)" as 0 - it.
    long double x = static_cast<long double>(whole);
    if (tenths != 0)
        x += static_cast<long double>(tenths) / 10000000000.0L;
    value = d < 0 && x != 0 ? 0.0L - x : x;
    return true;
}

QString PrepareExpression(const QString &expression,
                          const std::function<std::optional<QString>(const QString &)> &resolve)
{
    QString out = expression;
    // From the end, so that the places of the references not yet replaced stay valid.
    for (qsizetype i = out.size() - 1; i >= 0; --i) {
        if (out.at(i) != QLatin1Char(':'))
            continue;
        qsizetype end = out.indexOf(QLatin1Char(' '), i + 1);
        if (end < 0)
            end = out.size(); // the end of the text ends a reference too
        const QString name = out.mid(i + 1, end - i - 1);
        const std::optional<QString> value = resolve(name);
        if (!value)
            throw FormulaDefinitionError(QStringLiteral(u"公式定义错误：找不到“%1”").arg(name));
        out.replace(i, end - i, ReferenceText(*value));
    }
    return out;
}

QString SumListField(const QString &expression)
{
    if (expression.isEmpty())
        return QString();
    // A total's statement asks with the same text on every line of a fill.
    thread_local RecentTexts<QString> recent;
    if (const QString *field = recent.find(expression))
        return *field;
    const qsizetype at = expression.indexOf(kSumList);
    QString field;
    if (at >= 0) {
        const qsizetype from = at + kSumList.size();
        const qsizetype close = expression.indexOf(QLatin1Char(')'), from);
        field = (close < 0 ? expression.mid(from) : expression.mid(from, close - from)).trimmed();
    }
    recent.keep(expression, field);
    return field;
}

QString ReplaceSumList(const QString &expression, long double total)
{
    const qsizetype at = expression.indexOf(kSumList);
    if (at < 0)
        return expression;
    qsizetype close = expression.indexOf(QLatin1Char(')'), at + kSumList.size());
    close = close < 0 ? expression.size() : close + 1;
    QString out = expression;
    out.replace(at, close - at, vk::bracketNegative(NumberText(total)));
    return out;
}

std::optional<FindfunCall> SplitFindfun(const QString &expression)
{
    const qsizetype at = expression.indexOf(kFindfun);
    if (at < 0)
        return std::nullopt;
    FindfunCall call;
    call.before = expression.left(at);
    QString args = expression.mid(at + kFindfun.size());
    args.chop(1); // the closing ")"
    // The fourth argument is an expression and may hold commas of its own.
    QStringList parts;
    qsizetype from = 0;
    for (int n = 0; n < 3; ++n) {
        const qsizetype comma = args.indexOf(QLatin1Char(','), from);
        if (comma < 0)
            break;
        parts.append(args.mid(from, comma - from).trimmed());
        from = comma + 1;
    }
    if (parts.size() < 3)
        throw FormulaDefinitionError(QStringLiteral(u"公式定义错误：FindfunValue 需要四个参数"));
    auto afterBang = [](const QString &s) {
        const qsizetype bang = s.indexOf(QLatin1Char('!'));
        return bang < 0 ? s : s.mid(bang + 1);
    };
    call.flagField = afterBang(parts[0]);
    call.valueField = afterBang(parts[1]);
    if (parts[2] == QLatin1String("Max"))
        call.pick = FindfunCall::Pick::Max;
    else if (parts[2] == QLatin1String("Min"))
        call.pick = FindfunCall::Pick::Min;
    call.valueExpression = args.mid(from);
    return call;
}
