// Beside a click's ratio: the server's own time in its statements during the click (the dialect
// layer's calls: batches, delta rows, table shapes; read from its clock) over the peer's SQLite
// time for the same statements.
//
//   bench::StatementShare statements;
//   statements.begin(); click(); statements.end();   theirs = peer.run(…);   statements.add(theirs);
//   statements.print("the action");
#pragma once

#include "peer/PeerRatio.h"
#include "tsql/StatementClock.h"

#include <cstdint>
#include <string>

namespace bench {

class StatementShare {
public:
    void begin() { start_ = appserver::tsql::statementNanos(); }
    void end() { ours_ = double(appserver::tsql::statementNanos() - start_) / 1e9; }
    void add(double peerSeconds) { ratio_.add(ours_, peerSeconds); }
    void print(const char *what) const
    {
        ratio_.print((std::string(what) + ", the server's own statement handling").c_str(), "sqlite", 1.3);
    }

private:
    std::int64_t start_ = 0;
    double ours_ = 0;
    PeerRatio ratio_;
};

} // namespace bench
