// Reading definition rows that come as data packets: a field's value as
// trimmed text, and flags written as bit, number or text.
#pragma once

#include "dataset/Packet.h"

#include <QString>

// The field's value in the row as trimmed text; empty when the packet has no such field.
inline QString RowText(const vk::Packet &packet, const vk::PacketRow &row, const char *field)
{
    const int i = packet.fieldIndex(QString::fromLatin1(field));
    return i < 0 ? QString() : row.values.value(i).toString().trimmed();
}

// A flag is set unless it is empty, "0" or "false".
inline bool IsSetFlag(const QString &value)
{
    return !value.isEmpty() && value != QLatin1String("0") &&
           value.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}
