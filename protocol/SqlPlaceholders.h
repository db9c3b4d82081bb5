// Values put into stored SQL texts at ":name" placeholders: query parameters,
// stored queries of bills, column scripts and custom actions all fill theirs
// here. The text is scanned as SQL: a placeholder in code becomes a literal of
// its own, one inside a literal the text quoted has its quotes doubled, and one
// inside a comment or a quoted name ([..], "..") is left as written, since a
// value there could end the comment or the name and run as code.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

enum class SqlSpot { Code, Literal, Bracketed, DoubleQuoted, LineComment, BlockComment };

// The marks a scan knows: all of SQL's, or only quotes ('..', "..") as a
// query component of the desktop reads its parameters (brackets and comments
// are code to it).
enum class SqlMarks { All, QuotesOnly };

// Steps through an SQL text one character at a time and says where each
// character stands. Nested block comments count, doubled quotes and "]]"
// stay inside.
class SqlScanner {
public:
    explicit SqlScanner(QStringView text, SqlMarks marks = SqlMarks::All)
        : text_(text)
        , marks_(marks)
    {}
    // Where the character at i stands (the characters of a literal's quotes
    // and of comment marks count as code); call for i = 0, 1, 2 ... in turn.
    SqlSpot SpotAt(qsizetype i);
    // Where the scan stands after the last character given to SpotAt.
    SqlSpot Now() const { return spot_; }

private:
    // Both characters of a two-character mark ("--", "/*", "*/", "''", "]]")
    // stand in one spot; the state after the second is decided with the first.
    void pair(qsizetype i, SqlSpot spot, SqlSpot after);

    QStringView text_;
    SqlMarks marks_;
    SqlSpot spot_ = SqlSpot::Code;
    int depth_ = 0; // of nested block comments
    qsizetype secondAt_ = -1;
    SqlSpot secondSpot_ = SqlSpot::Code, afterSecond_ = SqlSpot::Code;
};

// Each ":name" (letters, digits, "_") that stands in code: "::" is a colon of
// the text and starts none. found gets the position of the ":" and the name.
void ForEachSqlParam(QStringView text, SqlMarks marks,
                     const std::function<void(qsizetype at, QStringView name)> &found);

struct SqlPlaceholderValue {
    QString name;      // without ":"; letters, digits and "_" (others fill nothing)
    QStringList texts; // the value; a list has one entry per item
    // An IN-list: in code its items quoted and joined by ","; NULL when empty.
    bool list = false;
    // NULL in code (an empty text inside a literal).
    bool null = false;
    // In code a plain decimal number goes in without quotes.
    bool bareNumber = false;
};

struct SqlPlaceholderRules {
    // Whole names only (":ab" is never ":a" then "b"); else at each ":" the
    // longest listed name the text goes on with wins.
    bool wholeName = false;
    Qt::CaseSensitivity caseSensitivity = Qt::CaseSensitive;
};

// The text with every placeholder that a listed name fills replaced, in one
// pass from the left: a value put in is never scanned again. filled, when
// given, receives the [start, end) range of each value in the result.
QString FillSqlPlaceholders(const QString &sql, const QList<SqlPlaceholderValue> &values,
                            const SqlPlaceholderRules &rules = {},
                            QList<QPair<qsizetype, qsizetype>> *filled = nullptr);
