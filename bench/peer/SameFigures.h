// Whether the product's files and a replaying peer's copies answer each query with the same
// number: the check that the peer did the product's work on its side. The copies hold an exact
// number as the server keeps it, its value times 10^scale; scale 0 for counts.
#pragma once

#include "peer/SqliteReplay.h"
#include "tsql/Session.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace bench {

struct Figure {
    const char *query;
    int scale;
    const char *database = "DEMODATA";
};

inline bool SameFigures(const QString &dataDir, SqliteReplay &peer, std::initializer_list<Figure> figures)
{
    appserver::tsql::Session session(dataDir, QStringLiteral("DEMODATA"));
    bool same = true;
    for (const auto &[q, scale, database] : figures) {
        const auto ours = session.execute(QString::fromLatin1(q), QString::fromLatin1(database));
        const double mine = ours.ok && !ours.resultSets.empty() && !ours.resultSets.front().rows.empty()
                                ? ours.resultSets.front().rows.front().front().toString().toDouble()
                                : -1;
        const double theirs = std::pow(10.0, -scale) * peer.value(QString::fromLatin1(q)).toDouble();
        if (std::abs(mine - theirs) > 1e-6 * std::max(1.0, std::abs(mine))) {
            std::fprintf(stderr, "ours and the peer differ on %s: %g and %g\n", q, mine, theirs);
            same = false;
        }
    }
    return same;
}

} // namespace bench
