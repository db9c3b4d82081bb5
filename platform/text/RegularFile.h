// Whole files a user picks (imports, definition files), read only when they are plain files of
// a bounded size: a FIFO, a device such as /dev/zero or a directory would block the read or
// never end it, and their size of 0 says nothing of what they give.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vk {

// The file's bytes. Nothing when it cannot be opened, is no regular file once links are
// followed, or holds more than maxBytes (also when it grows past them while read); why then
// says so, naming the file.
std::optional<QByteArray> readRegularFile(const QString &fileName, qint64 maxBytes, QString *why);

// The bound of a picture a user picks for a picture field.
constexpr qint64 kMaxPictureFileBytes = 64 * 1024 * 1024;

// Whether the path, links followed, names a regular file.
bool isRegularFile(const QString &fileName);

// The texts readRegularFile gives, for readers that open the path themselves.
QString notRegularFileMessage(const QString &fileName);
QString tooLargeFileMessage(const QString &fileName, qint64 maxBytes);

} // namespace vk
