// The dataset engine's words about an empty required field, put in the
// user's: the field named by its caption from the window's definition.
#pragma once

#include <QByteArray>
#include <QString>

// The message for a failed post of the dataset whose grid is TableType ("F" +
// the dataset's name; "FCds1" reads as the header "FTableName", "FMT1" as
// "FCdss"). Definition is the packet of the window's "CDS". A text that is
// not about a required field comes back unchanged.
QString TranslateRequiredError(const QString &ErrorText, const QByteArray &Definition, const QString &TableType);
