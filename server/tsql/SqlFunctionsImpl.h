// Shared helpers of the SQLite functions that give SQLite SQL Server's built-in functions.
#pragma once

#include "tsql/Decimal.h"
#include "tsql/Engine.h"
#include "tsql/Value.h"

#include <sqlite3.h>

#include <initializer_list>

namespace appserver::tsql {

Value fromSqlite(sqlite3_value *v);
void toSqlite(sqlite3_context *ctx, const Value &v);
// Reports an error with SQL Server's number; the engine picks the number up after the step.
void resultError(sqlite3_context *ctx, int number, const QString &message);
Engine *engineOf(sqlite3_context *ctx);
QString textArg(sqlite3_value *v);
// Argument `i`, a type's name written into the translated SQL, as a type.
SqlType typeArg(sqlite3_context *ctx, sqlite3_value **argv, int i);
// The type-name arguments at `at` of one call into `out`, kept together beside the first of them:
// one lookup a call where each alone would walk the statement's kept data again.
void typeArgs(sqlite3_context *ctx, sqlite3_value **argv, std::initializer_list<int> at, SqlType *out);

// A scaled value as SQLite holds it for the type (an INTEGER, or 16 bytes past 18 digits).
void resultScaled(sqlite3_context *ctx, Int128 v, const SqlType &t);
// CONVERT of a number to decimal or an integer type straight between SQLite's forms, as
// convertValue gives it; false (nothing reported) where it would fail or the value is of another
// form: the caller then converts.
bool convertNumberDirect(sqlite3_context *ctx, sqlite3_value *v, const SqlType &from, const SqlType &to);

// The same for a text converted to a text type (TextFunctions.cpp).
bool convertTextDirect(sqlite3_context *ctx, sqlite3_value *v, const SqlType &from, const SqlType &to);
// The same for an integer converted to bit or to a text type, and a key's text to a key.
bool convertPlainDirect(sqlite3_context *ctx, sqlite3_value *v, const SqlType &from, const SqlType &to);

void registerTextFunctions(sqlite3 *db, Engine *engine);
void registerDateFunctions(sqlite3 *db, Engine *engine);
void registerExactFunctions(sqlite3 *db, Engine *engine);

// T-SQL LIKE: % _ [abc] [a-z] [^a], case-insensitive, with an optional escape character.
bool likeMatch(const QString &pattern, const QString &text, QChar escape = QChar());

} // namespace appserver::tsql
