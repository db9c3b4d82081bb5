// Watches the rows of the first result set a batch gives its caller while SQLite steps them, so
// that the reply can be prepared beside the stepping (a big query's packet written and deflated
// while its later rows are still being read). Called on the stepping thread.
#pragma once

#include "tsql/ResultSet.h"

#include <vector>

namespace appserver::tsql {

class RowsObserver {
public:
    // How many rows apart rowsAdded is called.
    static constexpr qsizetype Step = 2048;

    virtual ~RowsObserver() = default;
    // The result set's declared columns (count: the statement's columns), before its first row;
    // false: the observer does not watch this result set.
    virtual bool begin(const std::vector<Column> &columns, int count) = 0;
    // The rows hold `count` rows so far.
    virtual void rowsAdded(const CompactRows &rows, qsizetype count) = 0;
    // The last row was stepped. Nothing the observer started reads the rows after this call.
    virtual void end(const CompactRows &rows, qsizetype count) = 0;
    // The query failed: the same, and what was watched is dropped.
    virtual void abandon() noexcept = 0;
};

} // namespace appserver::tsql
