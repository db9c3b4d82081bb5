// Values and names put into SQL texts that client and server write: a text
// literal with its quotes doubled, a name in brackets with its "]" doubled.
// Every SQL text built from a value goes through these two, so a quote or a
// bracket inside the value can never end the literal or the name.
#pragma once

#include <QString>

// A text value for an SQL text: single quotes around it, inner quotes doubled.
QString QuotedSql(const QString &value);
// The inside of such a literal: for a value put between quotes the text already has.
QString SqlQuotesDoubled(const QString &value);

// A name (a database, table or column) in brackets, inner "]" doubled.
QString BracketName(const QString &name);
