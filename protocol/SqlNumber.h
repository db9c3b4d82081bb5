// Numbers written into SQL texts that client and server build from typed values.
#pragma once

#include <QString>

namespace vk {
class Variant;
}

// A number for an SQL text, as the value holds it: every digit a double gives back (not
// rounded to 15, as "1e+14" for 99999999999999.98 would be), the exact text of a currency or
// decimal value, and never an exponent form.
QString SqlNumber(double value);
QString SqlNumber(const vk::Variant &value);
