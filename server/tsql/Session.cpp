// Session: the public face of the dialect layer (placeholder until the engine lands).
#include "tsql/Session.h"

#include <QDir>

namespace appserver::tsql {

class Engine {
public:
    QString folder, db;
};

Session::Session(const QString &dataFolder, const QString &defaultDatabase) : engine_(std::make_unique<Engine>())
{
    engine_->folder = dataFolder;
    engine_->db = defaultDatabase;
}
Session::~Session() = default;
QString Session::dataFolder() const { return engine_->folder; }
QString Session::defaultDatabase() const { return engine_->db; }
bool Session::setDefaultDatabase(const QString &, SqlError *) { return false; }
BatchResult Session::execute(const QString &) { return {}; }
BatchResult Session::execute(const QString &, const QString &) { return {}; }
bool Session::begin(SqlError *) { return false; }
bool Session::commit(SqlError *) { return false; }
bool Session::rollback(SqlError *) { return false; }
bool Session::inTransaction() const { return false; }
std::optional<TableInfo> Session::tableInfo(const QString &, SqlError *) { return std::nullopt; }
QString Session::tableOfQuery(const QString &) { return {}; }
qint64 Session::insertRow(const QString &, const ColumnValues &, SqlError *) { return -1; }
qint64 Session::updateRows(const QString &, const ColumnValues &, const ColumnValues &, SqlError *) { return -1; }
qint64 Session::deleteRows(const QString &, const ColumnValues &, SqlError *) { return -1; }
bool Session::databaseExists(const QString &, const QString &) { return false; }
bool Session::createDatabase(const QString &, const QString &, QString *) { return false; }
std::vector<QString> Session::databases(const QString &) { return {}; }

} // namespace appserver::tsql
