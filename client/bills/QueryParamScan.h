// The ":name" parameters of a query text, as a query component finds them: outside quoted texts,
// "::" standing for one colon.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// The names in the order of their first use.
QStringList QueryParamNames(const QString &sql);
// The text with each parameter replaced by its value (unknown names stay as they are).
QString ReplaceQueryParams(const QString &sql, const QMap<QString, QString> &values);
