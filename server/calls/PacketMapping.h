// Between the dialect layer and data packets: a result set becomes a packet
// whose field types follow the columns' SQL types, and a delta packet is
// applied to the table a query names, row by row through its primary key.
#pragma once

#include "dataset/Packet.h"
#include "tsql/ResultSet.h"
#include "tsql/Session.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace appserver::calls {

// The binary data packet of a result set (uncompressed).
QByteArray PacketOf(const tsql::ResultSet &result);

// The parts of PacketOf: the fields of the result's columns, and its rows [from, to) written
// value by value (safe from several threads at once over one result and one field list).
vk::FieldDefs PacketFields(const tsql::ResultSet &result);
void WritePacketRows(vk::BinaryPacketWriter &writer, const tsql::ResultSet &result, const vk::FieldDefs &fields,
                     qsizetype from, qsizetype to);
// The same over rows still being stepped.
void WritePacketRows(vk::BinaryPacketWriter &writer, const tsql::CompactRows::Slice &rows, const vk::FieldDefs &fields,
                     qsizetype from, qsizetype to);
// The fields of a result's columns as far as its rows are written: their types, known before
// any row when no column's type is left to its values (nothing otherwise). Sizes may differ
// from PacketFields, which the rows decide.
std::optional<vk::FieldDefs> PacketFieldTypes(const std::vector<tsql::Column> &columns);
// How many threads write the rows of a result of this many rows.
int PacketParts(qsizetype rows);

// zlib format (RFC 1950) at the fastest level: replies are only inflated by
// the client, whatever level made them, and a big reply's time goes mostly
// into compression at the higher levels (PacketDeflate.cpp).
std::optional<QByteArray> FastCompress(const QByteArray &bytes);

// FastCompress(PacketOf(result)) in one pass: a big result's parts are written and deflated
// on a few threads at once. The same packet once inflated.
std::optional<QByteArray> CompressedPacketOf(const tsql::ResultSet &result);

// The empty parameter dataset of a query module: one field per definition
// row (columns FName, FDataType, FParam, ...), named by FParam and typed by
// FDataType ("String", "Integer", "Float", "Date", "Time"), and no rows.
QByteArray ParameterPacket(const tsql::ResultSet &definitions);

// Applies the delta to the table named by selectText ("select * from T where
// 1=2"); rows are found by the table's primary key, or by all their original
// values when it has none; a changed row also by the original values of the
// columns it changes (another user's change of them meanwhile fails it, unless
// the row already holds what the change writes). Runs inside the caller's
// transaction and does not end it. Returns the rows applied, or -1 with error
// set (a row that is no longer there, or no longer as it was, counts as a
// failure).
qint64 ApplyDelta(tsql::Session &session, const QString &selectText, const QByteArray &delta, QString &error);

} // namespace appserver::calls
