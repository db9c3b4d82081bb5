// Runs field formulas over the window's datasets (see BillFormulaRun.h).
#include "windowparts/BillFormulaRun.h"

#include "windowparts/FieldsByName.h"
#include "windowparts/FormulaCompile.h"

#include "calc/CompiledExpression.h"
#include "calc/Expression.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "dataset/FieldNameIndex.h"

#include <QVarLengthArray>

#include <cmath>

namespace {

// The running extreme of FindfunValue before any value was seen.
constexpr long double kNoExtreme = -1498;
constexpr long double kMinStart = 999999999;

// The data lock a detail run holds: taken once, released around the calls out and on every way
// out of the run, exceptions included.
class HeldLock {
public:
    explicit HeldLock(FormulaHost &host)
        : host_(host)
    {
        take();
    }
    ~HeldLock() { release(); }
    void take()
    {
        host_.Lock();
        held_ = true;
    }
    void release()
    {
        if (held_)
            host_.UnLock();
        held_ = false;
    }

private:
    FormulaHost &host_;
    bool held_ = false;
};

class Unlocked {
public:
    explicit Unlocked(HeldLock *lock)
        : lock_(lock)
    {
        if (lock_)
            lock_->release();
    }
    ~Unlocked()
    {
        if (lock_)
            lock_->take();
    }

private:
    HeldLock *lock_;
};

// The field types whose writes notify their column's handler.
bool ChainsNumeric(const vk::Field &f)
{
    switch (f.dataType()) {
    case vk::FieldType::SmallInt:
    case vk::FieldType::Integer:
    case vk::FieldType::Float:
    case vk::FieldType::Bcd:
    case vk::FieldType::FmtBcd: return true;
    default: return false;
    }
}

QString FieldText(const vk::Field &f)
{
    if (f.isNull())
        return QString();
    // Numbers in plain decimals: the calculator reads no lower-case exponent.
    return vk::isNumericFieldType(f.dataType()) ? NumberText(f.asFloat()) : f.asString();
}

// The edited field as a formula reads it: the text just typed, or, where that text is a number
// the calculator reads otherwise ("+5", "1e3", ".5" after an operator), the number it was taken as.
QString TypedText(const ColumnEdit &edit)
{
    long double plain = 0;
    return vk::plainNumberValue(edit.text, plain) ? edit.text : NumberText(edit.value.toDouble());
}

long double Eval(const QString &expr)
{
    try {
        return vk::evalExpression(expr);
    } catch (const vk::CalcError &e) {
        throw FormulaCalcFailure(e.what());
    }
}

void EnsureEdit(vk::DataSet &ds)
{
    if (ds.state() == vk::DataSetState::Browse)
        ds.edit();
}

void SetNumber(vk::DataSet &ds, vk::Field &f, long double v)
{
    EnsureEdit(ds);
    // A fill's handlers write the same numbers into a line again and again.
    f.setValueIfChanged(vk::Variant(static_cast<double>(v)));
}

void PostIfEditing(vk::DataSet &ds)
{
    if (ds.state() == vk::DataSetState::Edit || ds.state() == vk::DataSetState::Insert)
        ds.post();
}

vk::DataSet &NeedDataSet(FormulaHost &host, const QString &name)
{
    vk::DataSet *ds = host.FormulaDataSet(name);
    if (!ds)
        throw FormulaDefinitionError(QStringLiteral(u"公式定义错误：没有数据集“%1”").arg(name));
    return *ds;
}

vk::Field &NeedField(vk::DataSet &ds, const QString &field)
{
    vk::Field *f = FieldByName(ds, field);
    if (!f)
        throw FormulaDefinitionError(QStringLiteral(u"公式定义错误：数据集“%1”没有字段“%2”").arg(ds.name, field));
    return *f;
}

// A statement's expression with the row's values: as numbers for its compiled form, else as text.
struct PreparedExpression {
    QString text;
    std::shared_ptr<const CompiledStatement> compiled; // set when the numbers stand
    QVarLengthArray<long double, 8> values;            // in the order of the text
};

// One run's view of references and handler calls.
class FormulaRun {
public:
    FormulaRun(FormulaHost &host, vk::DataSet &ds, const vk::Field *edited, const ColumnEdit *edit, HeldLock *lock)
        : host_(host)
        , ds_(ds)
        , edited_(edited)
        , edit_(edit)
        , lock_(lock)
    {}

    QString Prepare(const QString &expression) const
    {
        return PrepareExpression(expression, [this](const QString &name) -> std::optional<QString> {
            const qsizetype bang = name.indexOf(QLatin1Char('!'));
            if (bang >= 0) {
                vk::DataSet *ds = host_.FormulaDataSet(name.left(bang));
                const vk::Field *f = ds ? ds->findField(name.mid(bang + 1)) : nullptr;
                if (f)
                    host_.TotalRead(*ds, f->fieldName());
                return f ? std::optional<QString>(FieldText(*f)) : std::nullopt;
            }
            const vk::Field *f = ds_.findField(name);
            if (!f)
                return std::nullopt;
            host_.TotalRead(ds_, f->fieldName());
            return f == edited_ && edit_ ? TypedText(*edit_) : FieldText(*f);
        });
    }

    // The expression's values as numbers where its compiled form takes them, else its text. The
    // references are read from the last to the first as the text path reads them, each after
    // the total it may wait for.
    PreparedExpression PrepareValues(const QString &expression) const
    {
        PreparedExpression out;
        std::shared_ptr<const CompiledStatement> c = CompileStatement(expression);
        if (c->expression && ReadNumbers(*c, out.values)) {
            out.compiled = std::move(c);
            return out;
        }
        out.values.clear();
        out.text = Prepare(expression);
        return out;
    }

    static long double Evaluate(const PreparedExpression &e)
    {
        if (!e.compiled)
            return Eval(e.text);
        try {
            return e.compiled->expression->evaluate(e.values.data());
        } catch (const vk::CalcError &failure) {
            throw FormulaCalcFailure(failure.what());
        }
    }

    // A column's update handler, called as if the value had been typed.
    void Notify(vk::DataSet &ds, const QString &field, long double v)
    {
        ColumnEdit call;
        call.text = NumberText(v);
        call.value = vk::Variant(static_cast<double>(v));
        Unlocked outside(lock_);
        host_.CallColumnHandler(ds, field, call);
    }
    void NotifyNumeric(vk::DataSet &ds, const vk::Field &f, long double v)
    {
        if (ChainsNumeric(f) && host_.HasColumnHandler(ds, f.fieldName()))
            Notify(ds, f.fieldName(), v);
    }

    void UpdateAll(const FormulaStatement &s, bool modes)
    {
        vk::DataSet &td = NeedDataSet(host_, modes ? s.dataset : HeaderDataSetName(s));
        vk::Field &tf = NeedField(td, s.field);
        const bool forOne = modes && s.mode == QLatin1String("RunForaCount");
        const bool once = forOne || (modes && s.mode == QLatin1String("RunForFirst"));
        if (forOne && td.recordCount() != 1)
            return;
        PostIfEditing(td);
        const vk::Bookmark back = td.bookmark();
        long double extreme = kNoExtreme;
        std::optional<FindfunCall> find;
        td.first();
        while (!td.eof()) {
            QString expr = Prepare(s.expression);
            EnsureEdit(td);
            if (auto call = modes ? SplitFindfun(expr) : std::nullopt) {
                find = call;
                expr = call->before;
                vk::Field &flag = NeedField(td, call->flagField);
                vk::Field &value = NeedField(td, call->valueField);
                SetNumber(td, flag, 0);
                NotifyNumeric(td, flag, 0);
                if (call->pick != FindfunCall::Pick::None) {
                    const bool max = call->pick == FindfunCall::Pick::Max;
                    if (extreme == kNoExtreme)
                        extreme = max ? 0 : kMinStart;
                    const long double v = Eval(call->valueExpression);
                    SetNumber(td, value, v);
                    if (max ? v > extreme : v != 0 && v < extreme)
                        extreme = v;
                }
            }
            const long double v = Eval(expr);
            SetNumber(td, tf, v);
            NotifyNumeric(td, tf, v);
            PostIfEditing(td);
            if (once)
                break;
            td.next();
        }
        if (find && extreme != kNoExtreme)
            MarkExtreme(td, *find, extreme);
        // Later statements of the run still mean the row that was edited.
        if (back.isValid() && td.bookmarkValid(back))
            td.gotoBookmark(back);
    }

    void MarkExtreme(vk::DataSet &td, const FindfunCall &call, long double extreme)
    {
        vk::Field &flag = NeedField(td, call.flagField);
        vk::Field &value = NeedField(td, call.valueField);
        const double target = static_cast<double>(extreme);
        for (td.first(); !td.eof(); td.next()) {
            if (value.isNull() || value.asFloat() != target)
                continue;
            SetNumber(td, flag, extreme);
            NotifyNumeric(td, flag, extreme);
            PostIfEditing(td);
            return;
        }
    }

    // The header's UpdateAll knows no mode: a bracket stays part of the dataset's name.
    static QString HeaderDataSetName(const FormulaStatement &s)
    {
        return s.mode.isEmpty() ? s.dataset : QLatin1Char('[') + s.mode + QLatin1Char(']') + s.dataset;
    }

private:
    // False where a value is no number the compiled form takes (a text field, a typed text that
    // is not a plain decimal) or a reference names nothing: the text path then reads them all
    // again and reports what it must.
    bool ReadNumbers(const CompiledStatement &c, QVarLengthArray<long double, 8> &values) const
    {
        const qsizetype n = c.names.size();
        values.resize(n);
        for (qsizetype i = 0; i < n; ++i) {
            const QString &name = c.names.at(i);
            vk::DataSet *ds = &ds_;
            const vk::Field *f = nullptr;
            const qsizetype bang = name.indexOf(QLatin1Char('!'));
            if (bang >= 0) {
                ds = host_.FormulaDataSet(name.left(bang));
                f = ds ? ds->findField(name.mid(bang + 1)) : nullptr;
            } else {
                f = FieldByName(ds_, name);
            }
            if (!f)
                return false;
            host_.TotalRead(*ds, f->fieldName());
            long double &v = values[n - 1 - i];
            // Only a reference of the run's own row reads the typed text.
            if (bang < 0 && f == edited_ && edit_) {
                if (!vk::plainNumberValue(edit_->text, v))
                    return false;
            } else if (!vk::isNumericFieldType(f->dataType())) {
                return false;
            } else if (f->isNull()) {
                v = 0;
            } else if (!NumberTextValue(f->asFloat(), v)) {
                return false;
            }
        }
        return true;
    }

    FormulaHost &host_;
    vk::DataSet &ds_;
    const vk::Field *edited_;
    const ColumnEdit *edit_;
    HeldLock *lock_;
};

// The change handler of a field stays off while the sign is written, and comes back after.
class DetachedChange {
public:
    explicit DetachedChange(vk::Field &f)
        : f_(f)
        , handler_(f.onChange())
    {
        f_.setOnChange({});
    }
    ~DetachedChange() { f_.setOnChange(handler_); }

private:
    vk::Field &f_;
    vk::Field::ChangeHandler handler_;
};

} // namespace

FormulaDepth::FormulaDepth(int &depth)
    : depth_(depth)
{
    if (++depth_ > kFormulaDepthLimit) {
        --depth_;
        throw FormulaDefinitionError(
            QStringLiteral(u"公式定义错误：公式相互调用超过 %1 层，定义中有循环").arg(kFormulaDepthLimit));
    }
}

bool RunDetailFormulas(FormulaHost &host, const DetailFormulaEdit &e, ColumnEdit &edit)
{
    bool number = false;
    const double typed = TypedNumber(edit.text, &number);
    if (!number)
        return false;
    vk::DataSet &ds = *e.ds;
    vk::Field &field = *e.field;
    SetNumber(ds, field, typed);
    edit.value = vk::Variant(typed);

    HeldLock lock(host);
    if (e.redBlue && vk::sameFieldName(field.fieldName(), u"FQty")) {
        const double sign = e.red ? -std::fabs(typed) : std::fabs(typed);
        {
            DetachedChange quiet(field);
            SetNumber(ds, field, sign);
        }
        // The quantity's references see the sign the line holds, so amounts follow it.
        edit.value = vk::Variant(sign);
        edit.text = NumberText(sign);
    }
    if (e.formula.isEmpty())
        return true;

    FormulaRun run(host, ds, &field, &edit, &lock);
    // Read as const: the list is shared with the parse cache, and a loop over it as it is would
    // copy it whole on every run.
    const QList<FormulaStatement> statements = ParseFormula(e.formula);
    for (const FormulaStatement &s : statements) {
        switch (s.kind) {
        case FormulaStatement::Kind::Go:
            if (!e.reduced && host.HasColumnScript(ds, field.fieldName())) {
                EnsureEdit(ds);
                Unlocked outside(&lock);
                host.RunColumnScript(ds, field.fieldName(), edit);
            }
            break;
        case FormulaStatement::Kind::UpdateAll: run.UpdateAll(s, !e.reduced); break;
        case FormulaStatement::Kind::Dataset: {
            PreparedExpression expr = run.PrepareValues(s.expression);
            const QString sum = SumListField(expr.text);
            vk::DataSet &td = NeedDataSet(host, s.dataset);
            vk::Field &tf = NeedField(td, s.field);
            EnsureEdit(td);
            if (!sum.isEmpty() && !host.HasColumnHandler(td, s.field) &&
                host.DeferTotal(DeferredTotal{&ds, sum, &td, s.field, expr.text, false}))
                break;
            if (!sum.isEmpty())
                expr.text = ReplaceSumList(expr.text, host.ColumnTotal(ds, sum));
            const long double v = FormulaRun::Evaluate(expr);
            if (host.HasColumnHandler(td, s.field)) {
                edit.useText = true;
                edit.handled = true;
                run.Notify(td, s.field, v);
            }
            SetNumber(td, tf, v);
            break;
        }
        case FormulaStatement::Kind::Own: {
            PreparedExpression expr = run.PrepareValues(s.expression);
            if (const QString sum = SumListField(expr.text); !sum.isEmpty())
                expr.text = ReplaceSumList(expr.text, host.ColumnTotal(ds, sum));
            const QString own = host.FieldFormula(ds, s.field);
            vk::Field *tf = FieldByName(ds, s.field);
            EnsureEdit(ds);
            const long double v = FormulaRun::Evaluate(expr);
            if (!tf)
                break; // a name the dataset lacks is evaluated and writes nothing
            SetNumber(ds, *tf, v);
            if (tf == &field && !e.reduced) {
                edit.text = NumberText(v);
                edit.value = vk::Variant(static_cast<double>(v));
            }
            const SumListTarget sumTo = SumListTargetOf(own);
            if (!sumTo.sums)
                break;
            // The target feeds a total: the line is posted and the total goes where the
            // target's own formula sends it.
            const qsizetype bang = sumTo.bang;
            const QString &dfield = sumTo.field;
            vk::DataSet *later = bang < 0 ? nullptr : host.FormulaDataSet(sumTo.dataset);
            if (later && FieldByName(*later, dfield) && (e.reduced || !host.HasColumnHandler(*later, dfield)) &&
                host.DeferTotal(DeferredTotal{&ds, s.field, later, dfield, QString(), e.reduced})) {
                if (!host.FillPostsLine(ds))
                    PostIfEditing(ds);
                host.RecalcFooters(ds);
                EnsureEdit(*later);
                break;
            }
            const long double total = host.ColumnTotal(ds, s.field);
            PostIfEditing(ds);
            host.RecalcFooters(ds);
            if (bang < 0)
                break;
            vk::DataSet &dds = NeedDataSet(host, sumTo.dataset);
            EnsureEdit(dds);
            if (e.reduced)
                NeedField(dds, dfield).setAsString(NumberText(total));
            else if (host.HasColumnHandler(dds, dfield))
                run.Notify(dds, dfield, total);
            else
                SetNumber(dds, NeedField(dds, dfield), total);
            break;
        }
        }
    }
    return true;
}

void WriteDeferredTotal(FormulaHost &host, const DeferredTotal &t)
{
    HeldLock lock(host);
    const long double total = host.ColumnTotal(*t.lines, t.sumField);
    vk::Field &tf = NeedField(*t.target, t.targetField);
    EnsureEdit(*t.target);
    if (!t.expression.isEmpty())
        SetNumber(*t.target, tf, Eval(ReplaceSumList(t.expression, total)));
    else if (t.reduced)
        tf.setAsString(NumberText(total));
    else
        SetNumber(*t.target, tf, total);
}

void RunHeaderFormulas(FormulaHost &host, vk::DataSet &ds, const QString &fieldName, const QString &formula,
                       bool &handled)
{
    FormulaRun run(host, ds, ds.findField(fieldName), nullptr, nullptr);
    const QList<FormulaStatement> statements = ParseFormula(formula);
    for (const FormulaStatement &s : statements) {
        switch (s.kind) {
        case FormulaStatement::Kind::Go: break; // a detail statement
        case FormulaStatement::Kind::UpdateAll: run.UpdateAll(s, false); break;
        case FormulaStatement::Kind::Dataset: {
            const QString expr = run.Prepare(s.expression);
            vk::DataSet &td = NeedDataSet(host, s.dataset);
            vk::Field &tf = NeedField(td, s.field);
            EnsureEdit(td);
            const long double v = Eval(expr);
            if (host.HasColumnHandler(td, s.field)) {
                handled = true;
                run.Notify(td, s.field, v);
            }
            SetNumber(td, tf, v);
            break;
        }
        case FormulaStatement::Kind::Own: {
            const long double v = Eval(run.Prepare(s.expression));
            if (vk::Field *tf = ds.findField(s.field))
                SetNumber(ds, *tf, v);
            break;
        }
        }
    }
}

void RunFieldChangeFormulas(FormulaHost &host, vk::DataSet &ds, const QString &formula)
{
    FormulaRun run(host, ds, nullptr, nullptr, nullptr);
    const QList<FormulaStatement> statements = ParseFormula(formula);
    for (const FormulaStatement &s : statements) {
        if (s.kind != FormulaStatement::Kind::Own && s.kind != FormulaStatement::Kind::Dataset)
            continue; // the field-change form knows no other statements
        QString expr = run.Prepare(s.expression);
        if (const QString sum = SumListField(expr); !sum.isEmpty()) {
            PostIfEditing(ds);
            host.RecalcFooters(ds);
            const long double total = host.ColumnTotal(ds, sum);
            EnsureEdit(ds);
            expr = ReplaceSumList(expr, total);
        }
        vk::DataSet &td = s.kind == FormulaStatement::Kind::Own ? ds : NeedDataSet(host, s.dataset);
        vk::Field &tf = NeedField(td, s.field);
        SetNumber(td, tf, Eval(expr));
    }
}

long double DataSetColumnTotal(vk::DataSet &ds, const QString &field)
{
    const vk::Field *f = ds.findField(field);
    if (!f)
        return 0;
    long double sum = 0;
    const int current = ds.recNo() - 1;
    const bool editing = ds.state() == vk::DataSetState::Edit;
    for (int p = 0; p < ds.recordCount(); ++p) {
        const vk::Variant v = editing && p == current ? f->value() : ds.valueAt(ds.rowAt(p), f->index());
        if (!v.isNullOrUnassigned())
            sum += v.toDouble();
    }
    if (ds.state() == vk::DataSetState::Insert && !f->isNull())
        sum += f->asFloat();
    return sum;
}
