// SQL texts that field scripts write with ":name" placeholders. A value goes into the
// text as SQL data, never as SQL: inside a literal the script quoted, its quotes are
// doubled; elsewhere it becomes a quoted literal of its own (a plain number stays bare).
#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace fieldscript {

// A script's SQL text: "/" stands for "," (a value cannot hold ","), "//" for "/".
QString ScriptSqlText(const QString &scriptValue);

// Replaces each ":name" whose whole name is listed by its value, in one pass, so a
// value is never searched again and a name never matches the start of a longer one.
QString FillPlaceholders(const QString &sql, const QList<QPair<QString, QString>> &values);

} // namespace fieldscript
