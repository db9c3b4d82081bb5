// Conversion between the program's Unicode texts and the GB18030 byte texts
// that travel on the wire and sit in byte-text files.
#pragma once

#include <QByteArray>
#include <QString>

namespace vk {

// Unicode text to GB18030 bytes. Characters GB18030 cannot hold do not exist
// (it covers all of Unicode), so the conversion never loses text.
QByteArray toGb18030(const QString &text);

// GB18030 bytes to Unicode text. Invalid byte sequences become U+FFFD.
QString fromGb18030(const QByteArray &bytes);

// Length of the text in bytes as the legacy double-byte code page counts it:
// one byte for ASCII, two for a Chinese character (the GB18030 length).
int gbByteLength(const QString &text);

} // namespace vk
