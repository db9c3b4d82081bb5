// The list window of a query-analysis module: its columns and query come from
// the stored query; its operations run the query through the parameter
// dialog and export the rows (TFChild::ExecuteQuery).
#pragma once

#include <QString>

class IKQW;
class TFChild;

inline const QString QueryAnalysisClass = QStringLiteral(u"查询分析");

// Fills a list window of a query-analysis module after its toolbar: the
// stored query's columns (or columns that follow each packet's fields when it
// names three or fewer) and its query text. Nothing is loaded: the window
// runs its query when it is first shown.
void InitQueryChildForm(TFChild &form, IKQW &proxy);

// The column rows of a stored query, with the optional columns and the name
// condition of a bill's own query.
QString QueryColumnsSql(const QString &moduleNumber, const QString &optionalColumns, const QString &queryName);
