// Where the detail lines hand over to the formulas: the footer formulas of a
// grid after a line was deleted, so that the totals built from it drop the line.
#include "bills/UBill.h"

#include "windowparts/FormulaText.h"

#include "calc/Expression.h"
#include "dataset/Field.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"

#include <QPointer>

#include <stdexcept>

namespace {

// With no line left, a "SumList(" statement aimed at another dataset is worked out directly:
// the lines' references and the sums are 0.
void EvaluateWithoutLines(TFBILL &bill, const QString &formula)
{
    for (const FormulaStatement &s : ParseFormula(formula)) {
        if (s.kind != FormulaStatement::Kind::Dataset || !s.expression.contains(QLatin1String("SumList(")))
            continue;
        QString expression = s.expression;
        while (expression.contains(QLatin1String("SumList(")))
            expression = ReplaceSumList(expression, 0);
        expression = PrepareExpression(expression, [&bill](const QString &name) -> std::optional<QString> {
            const qsizetype bang = name.indexOf(QLatin1Char('!'));
            if (bang < 0)
                return QStringLiteral("0");
            vk::DataSet *ds = bill.FindDataSet(name.left(bang));
            vk::Field *f = ds ? ds->findField(name.mid(bang + 1)) : nullptr;
            if (!f)
                return std::nullopt;
            return ReferenceText(f->isNull() ? QString() : f->asString());
        });
        vk::DataSet *target = bill.FindDataSet(s.dataset);
        vk::Field *field = target ? target->findField(s.field) : nullptr;
        if (!field)
            throw FormulaDefinitionError(QStringLiteral(u"公式定义错误：没有数据集或字段 ") + s.dataset +
                                         QLatin1Char('!') + s.field);
        const long double value = vk::evalExpression(expression);
        if (target->state() != vk::DataSetState::Edit && target->state() != vk::DataSetState::Insert)
            target->edit();
        field->setValue(double(value));
    }
}

} // namespace

void TFBILL::FooterFormulasAfterDelete(vk::DataSet &ds)
{
    vk::DataGrid *grid = DetailGrid(QLatin1Char('F') + ds.name);
    if (!grid || grid->dataSet() != &ds || !grid->footerTotals())
        return;
    const QPointer<TFBILL> alive(this);
    for (int column = 0; column < grid->columns().count(); ++column) {
        const vk::GridColumn c = grid->columns().at(column);
        if (c.footer != vk::FooterKind::Sum)
            continue;
        try {
            if (ds.recordCount() > 0) {
                // The column's own handler recomputes its formulas for the current line.
                vk::Field *f = ds.findField(c.fieldName);
                if (!f || DetailHandlers(*grid, c.fieldName).isEmpty())
                    continue;
                if (ds.state() != vk::DataSetState::Edit && ds.state() != vk::DataSetState::Insert)
                    ds.edit();
                QString text = f->isNull() ? QString() : f->asString();
                vk::Variant value = f->value();
                bool useText = false, handled = false;
                CallColumnUpdate(*grid, column, text, value, useText, handled);
            } else {
                EvaluateWithoutLines(*this, c.formula);
            }
        } catch (const FormulaDefinitionError &e) {
            if (alive)
                FormulaFailed(e, false);
            return;
        } catch (const std::exception &e) {
            if (alive)
                FormulaFailed(e, true);
            return;
        }
        if (!alive)
            return;
    }
}
