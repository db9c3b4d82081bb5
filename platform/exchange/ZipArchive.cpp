#include "exchange/ZipArchive.h"

#include "exchange/ExchangeError.h"

#include <zip.h>

namespace vk {

ZipArchive::ZipArchive(const QByteArray &bytes)
    : bytes_(bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source =
        zip_source_buffer_create(bytes_.constData(), static_cast<zip_uint64_t>(bytes_.size()), 0, &error);
    if (source)
        zip_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!zip_) {
        if (source)
            zip_source_free(source);
        const QString reason = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw ExchangeError(QStringLiteral("not a zip archive (%1)").arg(reason));
    }
    zip_error_fini(&error);
}

ZipArchive::~ZipArchive()
{
    if (zip_)
        zip_discard(zip_);
}

bool ZipArchive::contains(const QString &name) const
{
    return zip_name_locate(zip_, name.toUtf8().constData(), 0) >= 0;
}

QByteArray ZipArchive::read(const QString &name, qsizetype maxBytes, bool optional, const QString &boundBy) const
{
    const zip_int64_t index = zip_name_locate(zip_, name.toUtf8().constData(), 0);
    if (index < 0) {
        if (optional)
            return {};
        throw ExchangeError(QStringLiteral("part %1 is missing").arg(name));
    }
    zip_file_t *file = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
    if (!file)
        throw ExchangeError(
            QStringLiteral("part %1 cannot be read (%2)").arg(name, QString::fromUtf8(zip_strerror(zip_))));
    // The stored size may lie: read in chunks and stop at the bound whatever it says.
    QByteArray out;
    char chunk[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(file, chunk, sizeof chunk);
        if (n < 0) {
            const QString reason = QString::fromUtf8(zip_file_strerror(file));
            zip_fclose(file);
            throw ExchangeError(QStringLiteral("part %1 is damaged (%2)").arg(name, reason));
        }
        if (n == 0)
            break;
        if (out.size() + n > maxBytes) {
            zip_fclose(file);
            throw ExchangeError(QStringLiteral("part %1 inflates to more than %2 bytes%3")
                                    .arg(name)
                                    .arg(maxBytes)
                                    .arg(boundBy.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(boundBy)));
        }
        out.append(chunk, static_cast<qsizetype>(n));
    }
    zip_fclose(file);
    return out;
}

} // namespace vk
