// The display formats the designer offers for a field of a type: a caption to pick from and the
// pattern the object gets. Numbers end with the upper-case money words ("拾元").
#pragma once

#include "dataset/FieldType.h"

#include <QList>
#include <QString>

namespace vk {

struct OfferedFormat {
    QString caption;
    QString pattern;
};

QList<OfferedFormat> offeredDisplayFormats(FieldType type);
// The pattern a caption or a typed text stands for: an offered caption gives its pattern, any
// other text is the pattern itself.
QString displayPatternOf(const QString &text, FieldType type);

} // namespace vk
