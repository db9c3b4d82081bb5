// A formula read once and evaluated over many sets of numbers: a fill of many lines runs the same
// statement on every line with only the referenced values changing. The numbers go in as they
// are, not written into the text and read back; the result is the one the text gives with the
// numbers written in as a reference writes them ("2.5", "0", "(-2.5)").
#pragma once

#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

namespace vk {

// Stands for a number in a text given to CompiledExpression::compile.
inline constexpr char16_t kExpressionSlot = u'\uE000';

class CompiledExpression {
public:
    // text: a formula as written, with kExpressionSlot where each number goes, in order. Null
    // when some number written in might be read otherwise than as one operand in that place
    // (it would run into a neighbouring name or number), or when the text is one the evaluator
    // reads only in part or refuses: the caller then writes the numbers into the text.
    static std::shared_ptr<const CompiledExpression> compile(const QString &text);

    // How many numbers the evaluation reads: a statement ends at its first "=", and the slots
    // after it are not read.
    int slotCount() const { return slotCount_; }

    // The value over values[0 .. slotCount()). Raises CalcError where the text would.
    long double evaluate(const long double *values) const;

    struct Step {
        enum class Kind : quint8 {
            Number,
            Slot,
            Operator,
            Power,
            Negate,
            Function,
            Iif1,
            Iif2,
            Iif3,
            DRound1,
            DRound2
        };
        Kind kind;
        char16_t op = 0;     // Operator
        quint8 function = 0; // Function
        int slot = 0;
        long double number = 0;
    };

private:
    std::vector<Step> steps_; // postfix, in the order the evaluator computes
    int slotCount_ = 0;
    int depth_ = 0; // the most values held at once
};

// The number the evaluator reads from a reference's text ("" is 0, "-2.5" goes in bracketed),
// when the text is a plain decimal: digits, at most one point between digits, a leading minus.
// False for any other text.
bool plainNumberValue(QStringView text, long double &value);

} // namespace vk
