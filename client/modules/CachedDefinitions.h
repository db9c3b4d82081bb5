// Answers about a module's definitions that the list's actions ask on every
// run (its detail tables, its key fields), kept in the bill definition cache:
// definitions change only by publishing, which empties that cache.
#pragma once

#include <QString>

class IKQW;

// GetList of a definition statement, answered from the cache once it gave a
// non-empty answer (an empty one may be a failure and is asked again).
QString CachedDefinitionList(IKQW &proxy, const QString &sql);
