// The compiled form: the evaluator's reading of the normalised text, step for step, writing down
// each computation instead of doing it (see CompiledExpression.h).
#include "calc/CompiledExpression.h"

#include "calc/ExpressionOps.h"

#include <algorithm>

namespace vk {

namespace {

using namespace calcops;
using Step = CompiledExpression::Step;

// What may stand before a number written in so that it starts an operand there, and what may
// not follow it: a digit, a hex letter, a point or "H" would run into the number, another
// number too.
bool opensOperand(char16_t c)
{
    // True for the characters after which the evaluator starts a new operand: an opening bracket,
    // a sign or a symbol operator. The letter operators (O, X, A, L, R, M, V) are left out because
    // a letter there may be the last letter of a name rather than an operator.
    switch (c) {
    case u'(':
    case u'+':
    case u'-':
    case u'*':
    case u'/':
    case u'^':
    case u'<':
    case u'>':
    case u'{':
    case u'}':
    case u',': return true;
    default: return false;
    }
}

bool runsInto(char16_t c)
{
    return isHexDigit(c) || c == u'.' || c == u'H' || c == kExpressionSlot;
}

// Thrown where the text cannot be compiled.
struct NotCompiled {};

// Follows the evaluator's recursive descent call for call, but appends postfix steps instead of
// computing. It throws NotCompiled wherever the steps could differ from what the evaluator would
// read or raise, and compile turns that into null.
class Compiler {
public:
    explicit Compiler(const QString &text)
        : s_(reinterpret_cast<const char16_t *>(text.utf16()))
        , n_(text.size())
    {}

    void run()
    {
        expression();
        // The whole expression must be followed by either the end of the text or its first '=',
        // since ch() returns '=' past the end. Slots after that '=' are never read, so slotsRead
        // stops short of them.
        if (ch() != u'=' && pos_ < n_)
            throw NotCompiled{}; // a stray character: the evaluator reads on past it
    }

    // The steps are postfix, in evaluation order. slotsRead numbers each Slot step 0, 1, 2 and so
    // on in reading order, and that number is its index into the values given to evaluate.
    std::vector<Step> steps;
    int slotsRead = 0;

private:
    char16_t ch() const { return pos_ < n_ ? s_[pos_] : u'='; }

    void add(Step::Kind kind) { steps.push_back(Step{kind}); }

    // Counts nesting on entry to primary and undoes it on leaving, even when an exception unwinds.
    // Past kMaxDepth it refuses where the evaluator would raise CalcError, so such a text falls
    // back to the evaluator and raises there.
    struct Depth {
        explicit Depth(int &d)
            : d_(d)
        {
            if (++d_ > kMaxDepth)
                throw NotCompiled{};
        }
        ~Depth() { --d_; }
        int &d_;
    };

    // Left-associative: each operator step follows both its operands, so 1-2-3 becomes 1 2 - 3 -,
    // which computes (1-2)-3 = -4 as the evaluator does.
    void expression()
    {
        term();
        for (;;) {
            const char16_t op = ch();
            if (!isSumOperator(op))
                return;
            ++pos_;
            term();
            steps.push_back(Step{Step::Kind::Operator, op});
        }
    }

    void term()
    {
        factor();
        for (;;) {
            const char16_t op = ch();
            if (!isTermOperator(op))
                return;
            ++pos_;
            factor();
            steps.push_back(Step{Step::Kind::Operator, op});
        }
    }

    // A chain of powers also groups from the left: 2^3^2 becomes 2 3 ^ 2 ^, which is 64.
    void factor()
    {
        primary();
        while (ch() == u'^') {
            ++pos_;
            primary();
            add(Step::Kind::Power);
        }
    }

    void primary()
    {
        Depth guard(depth_);
        const char16_t c = ch();
        // A missing closing bracket is forgiven, as it is in the evaluator.
        if (c == u'(') {
            ++pos_;
            expression();
            if (ch() == u')')
                ++pos_;
            return;
        }
        // The sign binds a whole factor, powers included: -2^2 becomes 2 2 ^ negate, which is -4.
        if (c == u'-') {
            ++pos_;
            factor();
            add(Step::Kind::Negate);
            return;
        }
        if (c == u'+') {
            ++pos_;
            factor();
            return;
        }
        // A slot stands for a number the caller would otherwise write into the text. It is
        // accepted only where that number would be read as one operand in this place; otherwise
        // compile gives null and the caller writes the number in.
        if (c == kExpressionSlot) {
            if (!(pos_ == 0 || opensOperand(s_[pos_ - 1])) || (pos_ + 1 < n_ && runsInto(s_[pos_ + 1])))
                throw NotCompiled{};
            ++pos_;
            Step step{Step::Kind::Slot};
            step.slot = slotsRead++;
            steps.push_back(step);
            return;
        }
        // A number the evaluator cannot read, such as 1.5E3, makes the text uncompilable rather
        // than raising here, so the evaluator itself raises it later.
        if (startsNumber(s_, n_, pos_)) {
            Step step{Step::Kind::Number};
            try {
                step.number = readNumber(s_, n_, pos_);
            } catch (const CalcError &) {
                throw NotCompiled{};
            }
            steps.push_back(step);
            return;
        }
        // Any other text is a name running up to a character that ends one. An empty name, as
        // before ')', still yields the value 1 and does not move on.
        const qsizetype start = pos_;
        while (pos_ < n_ && !endsName(s_[pos_])) {
            if (s_[pos_] == kExpressionSlot)
                throw NotCompiled{}; // a number written in would end the name here
            ++pos_;
        }
        const QStringView name(s_ + start, pos_ - start);
        Function f;
        if (ch() == u'(' && findFunction(name, f)) {
            ++pos_;
            call(f);
            if (ch() == u')')
                ++pos_;
            return;
        }
        Step step{Step::Kind::Number};
        step.number = name == u"PI" ? kPi : name == u"E" ? kE : 1.0L;
        steps.push_back(step);
    }

    // Emits the steps of each argument in order, then one step for the function. DROUND and IIF
    // pick their step by how many arguments follow, because the evaluator treats those counts
    // differently.
    void call(Function f)
    {
        expression();
        if (f == Function::DRound) {
            if (ch() == u',') {
                ++pos_;
                expression();
                add(Step::Kind::DRound2);
            } else {
                add(Step::Kind::DRound1);
            }
            return;
        }
        if (f == Function::Iif) {
            // IIF with only a condition gives the condition itself, so Iif1 leaves the stack
            // unchanged. With two arguments the missing third is 0.
            if (ch() != u',') {
                add(Step::Kind::Iif1);
                return;
            }
            ++pos_;
            expression();
            if (ch() == u',') {
                ++pos_;
                expression();
                add(Step::Kind::Iif3);
            } else {
                add(Step::Kind::Iif2);
            }
            return;
        }
        Step step{Step::Kind::Function};
        step.function = static_cast<quint8>(f);
        steps.push_back(step);
    }

    const char16_t *s_;
    qsizetype n_;
    qsizetype pos_ = 0;
    int depth_ = 0;
};

// The most values the steps hold at once.
int StackDepth(const std::vector<Step> &steps)
{
    // Number and Slot push one value. Operator, Power, DRound2 and Iif2 pop one; Iif3 pops two;
    // Negate, Function, Iif1 and DRound1 replace the top. For 1+2*3 the steps 1 2 3 * + reach a
    // depth of 3.
    int held = 0, most = 0;
    for (const Step &s : steps) {
        switch (s.kind) {
        case Step::Kind::Number:
        case Step::Kind::Slot: ++held; break;
        case Step::Kind::Operator:
        case Step::Kind::Power:
        case Step::Kind::DRound2:
        case Step::Kind::Iif2: --held; break;
        case Step::Kind::Iif3: held -= 2; break;
        default: break;
        }
        most = std::max(most, held);
    }
    return most;
}

} // namespace

// Null when normalising raises, when the normalised text is too long, or when the compiler refuses
// it. Otherwise it holds the steps, the number of slots read and the stack depth that evaluate
// needs.
std::shared_ptr<const CompiledExpression> CompiledExpression::compile(const QString &text)
{
    QString normal;
    try {
        normal = normalizeExpression(text);
    } catch (const CalcError &) {
        return nullptr;
    }
    // The numbers written in lengthen the text: stay well inside the evaluator's limit.
    constexpr qsizetype kLongest = 16384;
    if (normal.size() > kLongest)
        return nullptr;
    Compiler c(normal);
    try {
        c.run();
    } catch (const NotCompiled &) {
        return nullptr;
    }
    auto out = std::make_shared<CompiledExpression>();
    out->steps_ = std::move(c.steps);
    out->slotCount_ = c.slotsRead;
    out->depth_ = StackDepth(out->steps_);
    return out;
}

// Runs the steps on a stack sized by depth_, held inline up to 32 values and on the heap beyond
// that. Every step uses the same calcops arithmetic as the evaluator, in the same order, so a
// CalcError rises at the same point.
long double CompiledExpression::evaluate(const long double *values) const
{
    constexpr int kInline = 32;
    Real inlineStack[kInline];
    std::vector<Real> heap;
    Real *stack = inlineStack;
    if (depth_ > kInline) {
        heap.resize(size_t(depth_));
        stack = heap.data();
    }
    // top indexes the last value held. A compiled formula has at least one step and leaves exactly
    // one value, so stack[top] at the end is the result.
    int top = -1;
    for (const Step &s : steps_) {
        switch (s.kind) {
        case Step::Kind::Number: stack[++top] = s.number; break;
        // values must hold slotCount() entries, which the Slot steps read by index.
        case Step::Kind::Slot: stack[++top] = values[s.slot]; break;
        case Step::Kind::Operator:
            --top;
            stack[top] = applyOperator(s.op, stack[top], stack[top + 1]);
            break;
        case Step::Kind::Power:
            --top;
            stack[top] = power(stack[top], stack[top + 1]);
            break;
        case Step::Kind::Negate: stack[top] = -stack[top]; break;
        case Step::Kind::Function: stack[top] = applyFunction(static_cast<Function>(s.function), stack[top]); break;
        case Step::Kind::Iif1: break;
        case Step::Kind::Iif2:
            --top;
            stack[top] = iif(stack[top], stack[top + 1], 0);
            break;
        case Step::Kind::Iif3:
            top -= 2;
            stack[top] = iif(stack[top], stack[top + 1], stack[top + 2]);
            break;
        case Step::Kind::DRound1: stack[top] = dround(stack[top], 0); break;
        case Step::Kind::DRound2:
            --top;
            // The digit count passes through ceilValue here, at the same point where the evaluator
            // rounds its second argument up.
            stack[top] = dround(stack[top], ceilValue(stack[top + 1]));
            break;
        }
    }
    return stack[top];
}

// Reads the common case without the general number reader: "" is 0, and "2.5" splits at the point
// into whole part 2 and fraction 5 over scale 10, giving 2.5.
bool plainNumberValue(QStringView text, long double &value)
{
    if (text.isEmpty()) {
        value = 0;
        return true;
    }
    const bool negative = text.front() == u'-';
    const QStringView digits = negative ? text.mid(1) : text;
    // Digits with at most one point between digits, no longer than a number a field writes.
    if (digits.isEmpty() || digits.size() > 40 || !isDigit(digits.front().unicode()) ||
        !isDigit(digits.back().unicode()))
        return false;
    int points = 0;
    qsizetype point = digits.size();
    for (qsizetype i = 0; i < digits.size(); ++i)
        if (digits[i] == u'.') {
            ++points;
            point = i;
        } else if (!isDigit(digits[i].unicode())) {
            return false;
        }
    if (points > 1)
        return false;
    Real v = 0;
    // Up to 18 whole digits cannot overflow qint64, so they are summed directly. The fraction
    // keeps at most 19 digits, as readNumber does, so both paths give the same value.
    if (point <= 18) {
        // The whole part fits a 64-bit integer: read here as the evaluator reads it, without
        // the general text conversion a value read on every line of a fill would take.
        qint64 whole = 0;
        for (qsizetype i = 0; i < point; ++i)
            whole = whole * 10 + (digits[i].unicode() - u'0');
        v = static_cast<Real>(whole);
        quint64 fraction = 0;
        Real scale = 1;
        for (qsizetype i = point + 1; i < digits.size(); ++i)
            if (scale < 1e19L) {
                fraction = fraction * 10 + (digits[i].unicode() - u'0');
                scale *= 10;
            }
        if (point < digits.size())
            v += static_cast<Real>(fraction) / scale;
    } else {
        // Longer whole parts go through readNumber, which refuses a run too long for a 64-bit
        // integer, so the result is false wherever the evaluator would raise.
        qsizetype pos = 0;
        try {
            v = readNumber(reinterpret_cast<const char16_t *>(digits.utf16()), digits.size(), pos);
        } catch (const CalcError &) {
            return false;
        }
    }
    // "(-2.5)" reads as 0-2.5.
    value = negative ? applyOperator(u'-', 0, v) : v;
    return true;
}

} // namespace vk
