// key:value lookups in replies and notice lines, the number check of wire
// values, and zlib compression of byte strings. Safe from any thread (each
// thread inflates with a stream of its own, reset for every call). Byte
// strings are QByteArray (GB18030 texts and packets alike).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// The text after the first name + ":" up to the first ";;" after it; empty
// when either is missing.
QByteArray GetResultValue(const QByteArray &name, const QByteArray &reply);
QString GetResultValue(const QString &name, const QString &reply);
// The same value in place: a view into reply (a packet's hex is megabytes).
QByteArrayView GetResultView(const QByteArray &name, const QByteArray &reply);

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
// Inflates at most maxSize bytes: a stream that inflates to more is refused
// (nothing returned, *tooLarge set when given) without allocating much beyond
// maxSize. A damaged or truncated stream leaves *tooLarge false.
std::optional<QByteArray> ZDecompressBytes(QByteArrayView bytes, qsizetype maxSize, bool *tooLarge = nullptr);
