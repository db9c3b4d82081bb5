// ZipArchive: reads the members of a zip archive held in memory (an .xlsx workbook), with a
// bound on what a member may inflate to, so that a small hostile file cannot fill the memory.
#pragma once

#include <QByteArray>
#include <QString>

typedef struct zip zip_t;

namespace vk {

class ZipArchive {
public:
    // ExchangeError when the bytes are no zip archive.
    explicit ZipArchive(const QByteArray &bytes);
    ~ZipArchive();
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    bool contains(const QString &name) const;
    // The member's bytes; ExchangeError when it is missing (unless optional, giving empty bytes),
    // damaged, or larger than maxBytes once inflated (the message then names the bound and, when
    // given, what sets it).
    QByteArray read(const QString &name, qsizetype maxBytes, bool optional = false,
                    const QString &boundBy = QString()) const;

private:
    QByteArray bytes_; // libzip reads from this buffer for the archive's life
    zip_t *zip_ = nullptr;
};

} // namespace vk
