// Offered display formats (see DisplayFormats.h).
#include "report/DisplayFormats.h"

namespace vk {

QList<OfferedFormat> offeredDisplayFormats(FieldType type)
{
    // For most offered formats the caption and the pattern are the same text.
    auto same = [](const char *pattern) {
        const QString p = QString::fromUtf8(pattern);
        return OfferedFormat{p, p};
    };
    if (isNumericFieldType(type))
        return {same("0"),
                same("0.00"),
                same("#,##0"),
                same("#,##0.00"),
                same("#,##0;-#,##0"),
                same("#,##0.00;-#,##0.00"),
                same("#,##0;(#,##0)"),
                same("#,##0.00;(#,##0.00)"),
                same("0.####"),
                {QStringLiteral("拾元"), QStringLiteral("大写")}};
    if (isDateFieldType(type))
        return {same("yyyy-mm-dd"),          same("yyyy年mm月dd日"), same("yyyy-mm-dd hh:nn"),
                same("yyyy-mm-dd hh:nn:ss"), same("hh:nn"),          same("hh:nn:ss")};
    // Types that are neither numeric nor date are offered no formats. displayPatternOf then
    // returns any text unchanged.
    return {};
}

QString displayPatternOf(const QString &text, FieldType type)
{
    // Only an exact caption match is replaced. A typed pattern such as "0.000" passes through as
    // it is.
    for (const OfferedFormat &f : offeredDisplayFormats(type))
        if (f.caption == text)
            return f.pattern;
    return text;
}

} // namespace vk
