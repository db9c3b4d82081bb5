// Cell colour rules: the few lines of text a user writes per grid column in
// the display settings, that give a cell its background colour when the
// cell's value meets their conditions.
//
//   如果 [数量] 大于 (10)
//   并且 [数量] 小于 (20)
//   把颜色设为： $00FFFF
//
// Blocks end with a colour line; the first block whose conditions hold gives
// the colour. Colours are stored as Windows colour values (red in the low
// byte) and converted only where a colour is drawn or exported.
#pragma once

#include "dataset/Variant.h"

#include <QColor>
#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// A colour line whose colour is not a number.
class ColourRuleError : public std::runtime_error {
public:
    explicit ColourRuleError(const QString &line);
    QString line() const { return QString::fromUtf8(what()); }
};

// The words of the rule text.
inline const QString ColourLineStart = QStringLiteral(u"把颜色设为：");
inline const QString ColumnLockLine = QStringLiteral(u"~锁定到本列~");
// Connectives and relations in the order the settings dialog offers them.
const QStringList &ColourConnectives();
const QStringList &ColourRelations();
// What the rule text may hold at most (the width of its stored column).
inline constexpr int ColourRuleMaxLength = 200;

// One condition: the cell value against the value text by the relation word.
// today is the date the day relations count from.
bool TestColorCondition(const vk::Variant &value, const QString &relation, const QString &valueText,
                        QDate today = QDate::currentDate());

// The colour the rule gives the value, or nothing when no block holds.
// Throws ColourRuleError for a colour line of a holding block that is not a number.
std::optional<quint32> RuleColor(const vk::Variant &value, const QString &ruleText, QDate today = QDate::currentDate());
// The same, changing color only when a block holds.
void GetRuleColor(const vk::Variant &value, const QString &ruleText, quint32 &color,
                  QDate today = QDate::currentDate());

// The first colour line of the text that is not a number; empty when there is none.
QString BadColourLine(const QString &ruleText);
// Whether the text freezes the grid up to its column.
bool LocksColumn(const QString &ruleText);

// Windows colour values (0x00BBGGRR) and Qt colours.
QColor ColorFromWindows(quint32 color);
quint32 WindowsColorOf(const QColor &color);

// The lines the settings dialog writes.
QString ColourConditionLine(const QString &connective, const QString &caption, const QString &relation,
                            const QString &value);
QString ColourLine(const QColor &color);
