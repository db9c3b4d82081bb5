// Test fixture: two engines on two copies of one fixture, the first with a fast path turned off, so
// that each batch can be run on both and the answers compared.
#pragma once

#include "tsql/Engine.h"
#include "tsql/Session.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace appserver::tsql::test {

// A batch's answer as text: error or rows affected, then each result set's column types and rows,
// each value with its kind (Null, Int, Float, Text, Blob, else E).
inline QString renderAnswer(const BatchResult &r)
{
    QString out =
        r.ok ? QStringLiteral("ok")
             : QStringLiteral("error %1 line %2: %3").arg(r.error.number).arg(r.error.line).arg(r.error.message);
    out += QStringLiteral(" rows affected %1").arg(r.rowsAffected);
    for (const ResultSet &rs : r.resultSets) {
        out += QStringLiteral("\n[");
        for (const Column &c : rs.columns)
            out += c.name + u':' + c.type.name() + u' ';
        out += u']';
        for (const Row &row : rs.rows) {
            out += QStringLiteral("\n ");
            for (const Value &v : row) {
                const char kind = v.isNull()    ? 'N'
                                  : v.isInt()   ? 'I'
                                  : v.isFloat() ? 'F'
                                  : v.isText()  ? 'T'
                                  : v.isBlob()  ? 'B'
                                                : 'E';
                out += QLatin1Char(kind) + v.toString() + u'|';
            }
        }
    }
    return out;
}

class SideBySide : public ::testing::Test {
protected:
    // Both engines over a database "CO" that the fixture's batch fills.
    void open(const char *fixture)
    {
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(Session::createDatabase(dirs[i].path(), QStringLiteral("CO")));
            engines[i] = std::make_unique<Engine>(dirs[i].path(), QStringLiteral("CO"));
            const BatchResult r = engines[i]->runBatch(QString::fromUtf8(fixture));
            ASSERT_TRUE(r.ok) << r.error.text().toStdString();
        }
    }
    Engine &plain() { return *engines[0]; }
    Engine &fast() { return *engines[1]; }

    QTemporaryDir dirs[2];
    std::unique_ptr<Engine> engines[2];
};

} // namespace appserver::tsql::test
