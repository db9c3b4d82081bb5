// The stored queries the bill window runs for its scripts and lookups: a
// sysQuery row's text with the header's values and the list's value lists put
// in, run in the company database.
#pragma once

#include "dataset/Variant.h"

#include <QString>

class TKQW;
namespace vk {
class DataSet;
}

// The statement of a stored query text: "[DBNAME]" named, ":" + each field of
// "SetFiledIns:" replaced by the quoted IN-list of the list's rows (NULL when
// it has none) and ":" + each field of "SetFileds:" by the header's quoted
// value; longer names are replaced first, so ":FQty" never eats ":FQtyA".
// A placeholder the stored text already quotes gets the bare value with its
// quotes doubled; one in a comment or a quoted name stays as written.
QString BillQueryText(const QString &query, const QString &script, const vk::DataSet *header, const vk::DataSet *list);

// Reads the stored query "QueryBill:" of the script and opens it; raises on a
// failed read.
vk::Variant RunQueryBill(TKQW &proxy, const QString &script, const vk::DataSet *header, const vk::DataSet *list);
// The same for a caller that goes on without data: a query that gives no data packet gives a
// null variant (an unknown query still raises).
vk::Variant OpenQueryBill(TKQW &proxy, const QString &script, const vk::DataSet *header, const vk::DataSet *list);
