// The statement that finds the source rows of a scanned code.
#pragma once

#include <QString>

namespace appserver::tsql {
class Session;
}

namespace appserver::calls {

struct BarCodeSourceSql {
    QString sql;   // empty when the module cannot be read
    QString error; // why, for the log
};

// The rows of the module's source list (its red list for redList) that pass the
// pick's where text and hold the code in the column `field`, each with a fresh key
// "Newid". A module without that list is read from its table under the alias FTableName.
BarCodeSourceSql BuildBarCodeSourceSql(tsql::Session &session, const QString &systemDb, qint64 fid, bool redList,
                                       const QString &where, const QString &field, const QString &code);

} // namespace appserver::calls
