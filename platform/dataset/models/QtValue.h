// Conversions between our Variant and QVariant, for the Qt item models.
#pragma once

#include "dataset/Variant.h"

#include <QVariant>

namespace vk {

QVariant toQVariant(const Variant &v);
Variant fromQVariant(const QVariant &v);

} // namespace vk
