#include "protocol/SqlBatch.h"

QString TransactionBatch(const QStringList &statements)
{
    return QStringLiteral("SET XACT_ABORT ON BEGIN TRAN ") + statements.join(QLatin1Char(' ')) +
           QStringLiteral(" COMMIT TRAN");
}
