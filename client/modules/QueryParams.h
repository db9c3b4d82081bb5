// Stored queries with parameters: the parameter values put into the query
// text as literals, and the run of a query module through its parameter
// dialog.
#pragma once

#include "dataset/FieldType.h"
#include "dataset/Variant.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

class IKQW;
class QWidget;
class TFTReport;
namespace vk {
class DataSet;
}

struct QueryParamValue {
    QString name; // the placeholder without its ":"
    vk::FieldType type = vk::FieldType::String;
    vk::Variant value;
};

// The current record of a parameter dataset, in field order.
QList<QueryParamValue> QueryParamValues(const vk::DataSet &params);

// Replaces every ":" + name in the text by its literal, in one pass from the
// left: inserted values are never scanned again, and at each ":" the longest
// parameter name that follows wins (":AB" is not ":A" followed by "B").
// Inside a literal of the text a value goes in with its quotes doubled; in a
// comment or a quoted name the placeholder stays as written.
// A value's literal: dates 'yyyy-mm-dd' (empty: '1899-12-30'), times
// 'hh:mm:ss' (empty: '00:00:00'), numbers from their typed value, texts quoted
// with inner quotes doubled (empty: ''). Throws vk::VariantError when a number
// or date field holds no such value.
QString FillQueryParams(const QString &sql, const QList<QueryParamValue> &values);

// The query text of a stored query module, "[DBNAME]" resolved; Null when the
// module has none.
vk::Variant StoredQueryText(IKQW &proxy, const QString &moduleNumber);

// A stored query the server did not answer with rows.
class QueryFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs the stored query of a module: builds the parameter dialog on the first
// call (returned through dialog, kept by the caller), shows it when the query
// has parameters, fills the values in and runs the text on the company
// database. Returns oldData when the dialog is cancelled, nothing when the
// query has parameters and showDialog is false. Throws QueryFailed (or the
// conversion error of a value) when the query cannot run.
std::optional<QByteArray> RunParamQuery(IKQW &proxy, const QString &moduleNumber, const QByteArray &oldData,
                                        TFTReport *&dialog, bool showDialog, QWidget *parent = nullptr);
