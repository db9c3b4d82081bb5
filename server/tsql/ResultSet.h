// What a batch gives back: typed result sets, rows affected, and SQL Server-like errors.
#pragma once

#include "tsql/CompactRows.h"
#include "tsql/SqlType.h"
#include "tsql/Value.h"

#include <QString>
#include <vector>

namespace appserver::tsql {

// A column of a result set or of a table.
//  Values in rows, by the column's kind:
//   String/WideString/Memo/WideMemo: Text        Integer kinds: Int      Boolean: Int 0/1
//   Float: Float    Currency/Bcd: Exact, with the column type's scale (4 for money; see Decimal.h)
//   DateTime: Text "yyyy-MM-dd hh:mm:ss.zzz"      Guid: Text "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
//   Bytes/Blob: Blob                              Unknown: whatever SQLite holds
//  and NULL as a null Value in every kind.
struct Column {
    QString name;
    SqlType type;
    bool nullable = true;
    bool operator==(const Column &) const = default;
};

using Row = std::vector<Value>;

struct ResultSet {
    std::vector<Column> columns;
    std::vector<Row> rows;
    // Instead of rows, when the batch was run for a packet (Session::executeForPacket).
    CompactRows compact;

    qsizetype rowCount() const { return compact.isUsed() ? compact.rowCount() : qsizetype(rows.size()); }
};

// An error as SQL Server reports it: "Msg 208, Level 16, State 1, Line 1" and a message such as
// "Invalid object name 'dbo.Goods'.". `line` counts from 1 within the batch text.
struct SqlError {
    int number = 0;
    int line = 0;
    QString message;
    QString procedure; // the procedure the error happened in, when there is one

    bool isSet() const { return number != 0 || !message.isEmpty(); }
    // "Msg 208, Level 16, State 1, Line 1\nInvalid object name 'Goods'."
    QString text() const;
};

struct BatchResult {
    bool ok = true;
    std::vector<ResultSet> resultSets; // in the order the batch produced them
    qint64 rowsAffected = 0;           // sum over the INSERT/UPDATE/DELETE statements of the batch
    SqlError error;                    // set when !ok; the batch stopped at that statement
};

// A table's shape, for empty-shape queries and for applying deltas.
struct TableInfo {
    QString database;                // the database (file) the table lives in
    QString name;                    // the table's own spelling
    std::vector<Column> columns;     // in table order, with declared types and nullability
    std::vector<QString> primaryKey; // key column names in key order; empty when no key
    std::vector<bool> identity;      // per column: filled by the server (IDENTITY)
};

} // namespace appserver::tsql
