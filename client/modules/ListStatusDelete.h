// Deleting the list's current standard bill: its status and the question,
// then the module's BeforeSave statements and one delete per table of the
// bill (details before the master) as one batch.
#pragma once

#include <QString>
#include <QStringList>

class QAction;
class TFChild;
class TKQW;
namespace vk {
class DataSet;
}

// The delete statement of one of the bill's tables: the master by the key
// condition, a detail table by its index field; values through QuotedSql,
// numbers as numbers. Empty when the table is not one of the module's.
// listDefinition: the list's "CDS" rows; billDefinition: the module's bill
// definition (its link columns); row: the list's current row.
QString BillTableDelete(const QString &table, const QString &condition, const vk::DataSet &listDefinition,
                        const vk::DataSet &billDefinition, const vk::DataSet &row);

// Runs after the frame (busy mark, right, lock test); ends the run.
void DeleteBill(TFChild &list, TKQW &proxy, QAction &action, const QString &key, const QString &condition);
