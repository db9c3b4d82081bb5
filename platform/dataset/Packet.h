// Packet: a data packet decoded into plain values (field definitions, parameters, rows with their
// row states), and the two byte forms: our compact binary form and the XML form.
//
// A delta packet holds the changes of a dataset: an inserted row (Inserted, new values), a deleted
// row (Deleted, original values), and a modified row as a pair: the original values (Original)
// followed by the new values (Modified) in which an unchanged field is Unassigned.
// deltaChanges() walks such a packet as one change per row.
#pragma once

#include "dataset/FieldType.h"

#include <QByteArray>
#include <QPair>

#include <memory>
#include <stdexcept>

namespace vk {

// Loading damaged or hostile bytes raises this, with a text saying what was wrong.
class PacketError : public std::runtime_error {
public:
    explicit PacketError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

enum class RowState : quint8 {
    Unmodified = 0,
    Original = 1, // the original values of a modified row
    Deleted = 2,
    Inserted = 4,
    Modified = 8, // the new values of a modified row
};

struct PacketRow {
    RowState state = RowState::Unmodified;
    VariantList values; // one per field, already of the field's type (Null for no value)
};

struct Packet {
    FieldDefs fields;
    QList<QPair<QString, Variant>> params;
    QList<PacketRow> rows;
    bool isDelta = false;

    int fieldIndex(const QString &name) const; // case-insensitive; -1 when absent
    Variant param(const QString &name) const;
};

// The binary form: "VKDP", a version byte, then field definitions, parameters and rows
// (little-endian, lengths as unsigned LEB128, a null bitmap per row).
QByteArray writeBinaryPacket(const Packet &packet);
Packet readBinaryPacket(const QByteArray &bytes);

// The checks of readBinaryPacket without keeping the values (throws the same PacketError): what a
// caller needs to know of a reply without decoding every value.
struct BinaryPacketScan {
    FieldDefs fields;
    qsizetype rowCount = 0;
    bool plainRows = true; // no row holds a change (Original, Modified, Deleted)
};
BinaryPacketScan scanBinaryPacket(const QByteArray &bytes);

// Writes the binary form row by row, without holding the rows as a Packet first.
class BinaryPacketWriter {
public:
    BinaryPacketWriter(const FieldDefs &fields, const QList<QPair<QString, Variant>> &params, bool isDelta,
                       qsizetype rowCount);
    // Rows only, no header: a part of the rows written apart (on another thread) and handed to
    // the packet's writer with appendRows().
    BinaryPacketWriter(const FieldDefs &fields, qsizetype rowCount);
    ~BinaryPacketWriter();
    // values: one per field, of the field's type; exactly rowCount rows before finish().
    void addRow(RowState state, const VariantList &values);
    // The same row value by value: beginRow, then one put per field in field order.
    void beginRow(RowState state = RowState::Unmodified);
    void putNull();
    void putInt(qint64 value);                      // integer fields; Currency as its scaled value
    void putDouble(double value);                   // Float; dates and times as OLE dates
    void putUtf8(const char *utf8, qsizetype size); // text fields; BCD as its normalised text
    void putText(const QString &value);             // text fields
    void put(const Variant &value);                 // any field, a value of its type (Unassigned: unchanged)
    // Rows finished by a rows-only writer of the same fields.
    void appendRows(const QByteArray &rows, qsizetype count);
    QByteArray finish();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// The XML form: DATAPACKET Version="2.0", METADATA (FIELDS, PARAMS), ROWDATA (ROW, RowState).
QByteArray writeXmlPacket(const Packet &packet);
Packet readXmlPacket(const QByteArray &bytes);

// Reads either form, telling them apart by their first bytes.
Packet readPacket(const QByteArray &bytes);
// readPacket(bytes).rows.size(), with the same checks.
qsizetype packetRowCount(const QByteArray &bytes);
bool looksLikeXmlPacket(const QByteArray &bytes);

// One change of a delta packet.
struct DeltaChange {
    RowState kind = RowState::Inserted; // Inserted, Modified or Deleted
    VariantList oldValues;              // Modified and Deleted: the original values
    VariantList newValues;              // Inserted: all values; Modified: Unassigned where unchanged
    bool isChanged(int field) const { return kind != RowState::Deleted && !newValues.value(field).isUnassigned(); }
    // The value after the change (the new one when changed, else the original one).
    Variant value(int field) const { return isChanged(field) ? newValues[field] : oldValues.value(field); }
};
// Throws PacketError when an Original row is not followed by its Modified row.
QList<DeltaChange> deltaChanges(const Packet &delta);

} // namespace vk
