// The keyed byte-to-hex codec under every call text: each byte XOR a one-byte
// key (WireKeys.h), written as two hex digits. Stateless; safe from any thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

// Each byte XOR key, as two upper-case hex digits, high digit first.
QByteArray XorHexEncode(QByteArrayView text, std::uint8_t key);
// The same digits written to out, which has room for 2 * text.size() characters: a reply
// that frames the digits builds them in place.
void XorHexEncodeTo(QByteArrayView text, std::uint8_t key, char *out);

// Reads pairs of hex digits (either case), each giving (value XOR key). Never
// fails: it stops at the first pair that is not hex. While more than 16 digits
// remain it decodes groups of eight pairs and drops the whole group that holds
// a bad pair; the last 16 digits or fewer go pair by pair. An odd trailing
// digit is ignored.
QByteArray XorHexDecode(QByteArrayView text, std::uint8_t key);
