// Fuzzes the text readers: the first line is an import layout, the rest the file; both
// readers either give rows or raise ExchangeError.
#include "engine/ImportLayout.h"
#include "exchange/ExchangeError.h"
#include "exchange/TextImport.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const qsizetype nl = bytes.indexOf('\n');
    const QByteArray file = nl < 0 ? bytes : bytes.mid(nl + 1);
    (void)vk::readTabText(file);
    try {
        const vk::TextImportSpec layout = vk::TextImportSpec::parse(QString::fromUtf8(bytes.left(nl < 0 ? 0 : nl)));
        (void)vk::readSpecText(file, layout);
    } catch (const vk::ExchangeError &) {
    }
    return 0;
}
