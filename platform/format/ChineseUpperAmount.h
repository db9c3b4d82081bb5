// Money amounts in Chinese upper-case words ("大写"), as invoices and payment forms print them:
// 1005.07 gives "壹仟零伍元零柒分", 12.3 gives "壹拾贰元叁角整", 0 gives "整".
//
// A number pattern that contains "大写" anywhere shows its values this way (it wins over every
// other part of the pattern); a negative value is prefixed with "负".
#pragma once

#include <QString>

namespace vk {

struct DecimalDigits;

// The text that marks a pattern as upper-case amounts.
inline constexpr QStringView kChineseUpperPattern = u"大写";
bool isChineseUpperPattern(const QString &pattern);

// The words of an amount of 0 or above, rounded half up to the fen on its decimal digits (so
// 0.285 gives "贰角玖分"). Amounts of 10^14 yuan or more have more fen digits than the units
// table holds: they come back empty, and the caller shows them another way.
QString amountToChineseUpper(const DecimalDigits &amount);
QString amountToChineseUpper(double amount);

// What a "大写" pattern shows for a value: "负" before the words of a negative one, the plain
// number with two decimals when the amount is beyond the words.
QString formatChineseUpper(const DecimalDigits &value);
// The same for a double, taken with as many digits as it holds down to the fen.
QString formatChineseUpper(double value);

} // namespace vk
