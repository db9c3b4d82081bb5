// The call-text codec and packet conversions under every server call: the keyed
// byte-to-hex codec, key:value lookups in replies and notice lines, zlib
// compression of packets, data packets as byte arrays, variant arrays of the
// bill batch calls, and whole-file reads and writes. Everything here is
// stateless and safe to call from any thread. Byte strings are QByteArray
// (GB18030 texts, packets and file contents alike).
#pragma once

#include "connection/WireKeys.h"
#include "dataset/Variant.h"

#include <QByteArray>
#include <QBuffer>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

// Each byte XOR key, as two upper-case hex digits, high digit first.
QByteArray XorHexEncode(QByteArrayView text, std::uint8_t key);

// Reads pairs of hex digits (either case), each giving (value XOR key). Never
// fails: it stops at the first pair that is not hex. While more than 16 digits
// remain it decodes groups of eight pairs and drops the whole group that holds
// a bad pair; the last 16 digits or fewer go pair by pair. An odd trailing
// digit is ignored.
QByteArray XorHexDecode(QByteArrayView text, std::uint8_t key);

// The text after the first name + ":" up to the first ";;" after it; empty
// when either is missing.
QByteArray GetResultValue(const QByteArray &name, const QByteArray &reply);
QString GetResultValue(const QString &name, const QString &reply);

// The text after the first occurrence of key (the caller includes the ":")
// up to the first ";" after it; empty when either is missing.
QByteArray GetKeyValue(const QByteArray &key, const QByteArray &text);
QString GetKeyValue(const QString &key, const QString &text);

// True when the text is a floating-point number, written with "." or with
// the user's locale decimal separator (no group separators, no inf/nan).
bool IsFloatStr(const QString &text);

// zlib format (RFC 1950) at level 9. Both return nothing when the bytes cannot
// be processed; they never throw.
std::optional<QByteArray> ZCompressBytes(QByteArrayView bytes);
std::optional<QByteArray> ZDecompressBytes(QByteArrayView bytes);

// Data packets are variants holding a byte array; an empty packet is Null.

// A byte array of the text's bytes; Null for an empty text.
vk::Variant StrToVarBytes(const QByteArray &text);

// The packet's bytes; empty for Null and Unassigned. Throws vk::VariantError
// for a value that is not a byte array.
QByteArray VarBytesToStr(const vk::Variant &packet);

// All bytes of the stream (read from position 0) as a packet; the stream
// keeps its position. Never throws (what it could read is returned).
vk::Variant StreamToVar(QBuffer &stream);

// Replaces the stream's contents with the packet's bytes and leaves it at
// position 0. Never throws; a value that is not a packet leaves it empty.
void VarToStream(const vk::Variant &packet, QBuffer &stream);

// zlib deflate (level 9) and inflate of a packet. Null stays Null; on a
// failure (damaged data, a value that is not a packet) the result is
// Unassigned. Never throw.
vk::Variant CompressVar(const vk::Variant &packet);
vk::Variant DecompressVar(const vk::Variant &packet);

// Appends each element of the array to text: strings as "VarArrayS:" + hex +
// "VarArrayS;", packets (Null as empty) as "VarArray:" + hex + "VarArray;",
// both with the packed-data key and uncompressed.
void EncodeVarArray(const vk::Variant &array, QByteArray &text);

// The elements of a reply: first every "VarArrayS:" string, then every
// "VarArray:" packet, each inflated. Stops at an element without its closing
// marker.
vk::Variant DecodeVarArray(const QByteArray &text);

// Writes content (inflated first when inflate is set) to fileName and sets the
// file's access and modification times to fileTime. The bytes go to a
// temporary file beside the target, which replaces the target only once it is
// complete, so a failed write never leaves half a file. False for an empty
// content (message left empty) or on a failure; message then says where it
// failed: "1:" before the file exists, "2:" after, then the reason.
bool SaveStrToFile(QString &message, const QByteArray &content, const QString &fileName,
                   bool inflate, const QDateTime &fileTime);

// The whole file. Throws std::runtime_error when it cannot be opened; a read
// error after that gives an empty result.
QByteArray LoadFileToStr(const QString &fileName);
