// Fuzzes the filling of stored SQL texts: whatever the text and the values, a
// value never changes how the rest of the text reads. The text is filled twice,
// with the values and with harmless ones of the same forms; outside the filled
// ranges both results must be the same characters standing in the same spots,
// and inside them a value may only be literal, or code of a number, NULL or an
// IN-list's commas.
#include "protocol/SqlPlaceholders.h"

#include <QRegularExpression>

#include <cstdint>
#include <cstdlib>

namespace {

using Ranges = QList<QPair<qsizetype, qsizetype>>;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// The characters outside the ranges, with the spot each stands in.
void outside(const QString &text, const Ranges &ranges, QString &chars, QList<SqlSpot> &spots, SqlSpot &end)
{
    SqlScanner scan(text);
    qsizetype r = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const SqlSpot spot = scan.SpotAt(i);
        while (r < ranges.size() && ranges[r].second <= i)
            ++r;
        const bool filled = r < ranges.size() && ranges[r].first <= i;
        if (!filled) {
            chars += text[i];
            spots += spot;
            continue;
        }
        check(spot == SqlSpot::Code || spot == SqlSpot::Literal);
        if (spot == SqlSpot::Code)
            check(QStringLiteral("0123456789.-(),NUL").contains(text[i]));
    }
    end = scan.Now();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QStringList parts =
        QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)).split(QChar(1));
    static const QStringList names = {QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("B_1"),
                                      QStringLiteral("值")};
    QList<SqlPlaceholderValue> values, harmless;
    for (qsizetype k = 1; k < parts.size() && k <= 8; ++k) {
        const QString &part = parts[k];
        const ushort flags = part.isEmpty() ? 0 : part[0].unicode();
        SqlPlaceholderValue v{names[(k - 1) % names.size()], {}, bool(flags & 1), bool(flags & 2), bool(flags & 4)};
        v.texts = part.mid(1).split(QChar(2));
        SqlPlaceholderValue h = v;
        // A plain number stays one, so it goes in bare in both fills. Anchored whole: a "$" would
        // take a number followed by a line end for one, which the fill quotes.
        static const QRegularExpression number(
            QRegularExpression::anchoredPattern(QStringLiteral("-?[0-9]+(\\.[0-9]+)?")));
        for (QString &t : h.texts)
            t = number.match(t).hasMatch() ? QStringLiteral("1") : QStringLiteral("x");
        values += v;
        harmless += h;
    }
    const SqlPlaceholderRules rules{parts.size() % 2 == 0,
                                    parts.size() % 3 == 0 ? Qt::CaseInsensitive : Qt::CaseSensitive};
    Ranges filledA, filledB;
    const QString a = FillSqlPlaceholders(parts[0], values, rules, &filledA);
    const QString b = FillSqlPlaceholders(parts[0], harmless, rules, &filledB);
    check(filledA.size() == filledB.size());
    QString charsA, charsB;
    QList<SqlSpot> spotsA, spotsB;
    SqlSpot endA, endB;
    outside(a, filledA, charsA, spotsA, endA);
    outside(b, filledB, charsB, spotsB, endB);
    check(charsA == charsB);
    check(spotsA == spotsB);
    check(endA == endB);
    return 0;
}
