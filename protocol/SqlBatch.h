// Several statements as one call that either all take effect or none do.
#pragma once

#include <QStringList>

// "SET XACT_ABORT ON BEGIN TRAN " + the statements + " COMMIT TRAN".
QString TransactionBatch(const QStringList &statements);
