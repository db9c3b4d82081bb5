// Key texts read as uniqueidentifier: the quick reading of the stored form against the general
// pattern, over generated texts near and far from that form.
#include "tsql/Convert.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace appserver::tsql::test {

namespace {

// Builds a braced 8-4-4-4-12 text of random hex digits, 38 characters in all. With lower set, each
// digit is lower case half the time on its own, so the case comes out mixed.
QString RandomGuid(QRandomGenerator &random, bool lower)
{
    static const char upperHex[] = "0123456789ABCDEF";
    static const char lowerHex[] = "0123456789abcdef";
    QString text = QStringLiteral("{");
    for (int group : {8, 4, 4, 4, 12}) {
        for (int i = 0; i < group; ++i)
            text += QLatin1Char((lower && random.bounded(2) ? lowerHex : upperHex)[random.bounded(16)]);
        text += QLatin1Char('-');
    }
    // Drops the hyphen added after the last group of twelve, before the closing brace is appended.
    text.chop(1);
    return text + QLatin1Char('}');
}

// One change a sender might make to a key: its case, braces, hyphens, blanks, or a stray character.
QString Mutated(QString text, QRandomGenerator &random)
{
    static const QString strays[] = {QStringLiteral("g"),  QStringLiteral("-"),    QStringLiteral(" "),
                                     QStringLiteral("\n"), QStringLiteral("{"),    QStringLiteral("}"),
                                     QStringLiteral("0"),  QString(QChar(0xFF10)), QString(QChar(0x00E9))};
    // Case 0 and the brace, hyphen and blank changes can leave a text that still reads as a key,
    // while stray or removed characters mostly break it, so the generated texts hold both kinds.
    switch (random.bounded(8)) {
    case 0: return text;
    case 1: return text.mid(1);            // no opening brace
    case 2: return text.chopped(1);        // no closing brace
    case 3: return text.mid(1).chopped(1); // no braces
    case 4: return text.remove(QLatin1Char('-'));
    case 5: return QStringLiteral(" ") + text + QStringLiteral("\t");
    case 6: return text.remove(random.bounded(int(text.size())), 1);
    default: {
        // at may equal the length so that an insert can append; the replace clamps it to the last
        // character so it stays inside the text.
        const int at = random.bounded(int(text.size()) + 1);
        return random.bounded(2) ? text.insert(at, strays[random.bounded(9)])
                                 : text.replace(std::min(at, int(text.size()) - 1), 1, strays[random.bounded(9)]);
    }
    }
}

} // namespace

TEST(GuidText, TheQuickReadingAgreesWithThePatternOnGeneratedTexts)
{
    QRandomGenerator random(20261215);
    int accepted = 0, refused = 0;
    for (int n = 0; n < 20000; ++n) {
        // Every third key is drawn with mixed case. The fixed seed makes the 20000 texts the same
        // on each run, so a failure can be reproduced.
        const QString text = Mutated(RandomGuid(random, n % 3 == 0), random);
        QString quick, plain;
        const bool quickOk = normalizeGuid(text, &quick);
        const bool plainOk = normalizeGuidByPattern(text, &plain);
        // Both readings must accept and refuse the same texts, and where they accept, they must
        // give the same stored form.
        ASSERT_EQ(quickOk, plainOk) << text.toStdString();
        if (plainOk) {
            ASSERT_EQ(quick, plain) << text.toStdString();
        }
        (plainOk ? accepted : refused)++;
    }
    // Both sides of the reading were exercised.
    EXPECT_GT(accepted, 5000);
    // These floors show that the mutations produced enough accepted and enough refused texts for
    // the agreement to mean something.
    EXPECT_GT(refused, 1000);
}

TEST(GuidText, StoredFormAndItsNeighbours)
{
    // The stored form is braced, hyphenated and upper case: lower case, missing braces and missing
    // hyphens are put right, while a non-hex digit, a wrong separator or a last group of eleven
    // digits is refused.
    const struct {
        const char *text;
        const char *stored; // nullptr: refused
    } cases[] = {
        {"{6F9619FF-8B86-D011-B42D-00C04FC964FF}", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"},
        {"{6f9619ff-8b86-d011-b42d-00c04fc964ff}", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"},
        {"6F9619FF-8B86-D011-B42D-00C04FC964FF", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"},
        {"{6F9619FF8B86D011B42D00C04FC964FF}", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"},
        {"{6F9619FF-8B86-D011-B42D-00C04FC964FG}", nullptr},
        {"{6F9619FF-8B86-D011-B42D+00C04FC964FF}", nullptr},
        {"{6F9619FF-8B86-D011-B42D-00C04FC964F}", nullptr},
    };
    for (const auto &c : cases) {
        QString out;
        EXPECT_EQ(normalizeGuid(QString::fromLatin1(c.text), &out), c.stored != nullptr) << c.text;
        if (c.stored) {
            EXPECT_EQ(out, QString::fromLatin1(c.stored)) << c.text;
        }
    }
}

} // namespace appserver::tsql::test
