// The change query of a detail text field: its definition's FLookUpFileds holds an SQL
// text in which "SDataChange" stands for the new value and ":name" (":Cds1!name" for
// another dataset) for values of the row, then "target:column" pairs copied from the
// query's first row into the row.
#include "bills/UBill.h"

#include "bills/FillSteps.h"

#include "common/Captions.h"
#include "connection/UnitServer.h"
#include "dataset/Field.h"
#include "forms/MessageBox.h"
#include "protocol/SqlNumber.h"
#include "protocol/SqlQuote.h"

#include <QPointer>

#include <optional>

namespace {

const QString Word = QStringLiteral("SDataChange");

// The text of a value inside the quotes the stored statement writes: quotes doubled, a
// number from its number with ".".
QString SqlText(const vk::Field &f)
{
    if (vk::isNumericFieldType(f.dataType()))
        return SqlNumber(f.value());
    return SqlQuotesDoubled(f.asString());
}

// The change query's definition text of the field; empty when it has none.
QString ChangeQueryOf(vk::DataSet *cds, const vk::Field &changed)
{
    if (!cds || !cds->active())
        return {};
    const vk::Field *field = cds->findField(QStringLiteral("FFiled"));
    const vk::Field *type = cds->findField(QStringLiteral("FTableType"));
    const vk::Field *text = cds->findField(QStringLiteral("FLookUpFileds"));
    if (!field || !type || !text)
        return {};
    const QString tableType = QLatin1Char('F') + changed.dataSet().name;
    for (const vk::Bookmark row : cds->allRows()) {
        const QString t = cds->valueAt(row, text->index()).toString();
        if (cds->valueAt(row, field->index()).toString() == changed.fieldName() &&
            cds->valueAt(row, type->index()).toString() == tableType && t.contains(Word))
            return t;
    }
    return {};
}

} // namespace

void TFBILL::SDataChange(vk::Field &changed)
{
    QString text = ChangeQueryOf(FindDataSet(QStringLiteral("CDS")), changed);
    if (text.isEmpty())
        return;
    const qsizetype end = text.indexOf(QLatin1Char(';'));
    const QString statement = end < 0 ? text : text.left(end);
    text = end < 0 ? QString() : text.mid(end + 1);
    vk::DataSet &rowSet = changed.dataSet();
    // One pass: the new value at the word's first place, each ":name" (ending before a blank
    // or at the end) by its field's value; a value put in is never read again. Not the query
    // parameters' scan (protocol/SqlPlaceholders.h): a name here may name another dataset
    // ("Cds1!FItem"), and the statement writes the quotes around its values itself, so a
    // ":name" inside them counts.
    QString sql;
    bool wordDone = false;
    for (qsizetype i = 0; i < statement.size();) {
        if (!wordDone && QStringView(statement).mid(i).startsWith(Word)) {
            sql += SqlText(changed);
            i += Word.size();
            wordDone = true;
            continue;
        }
        if (statement[i] != QLatin1Char(':')) {
            sql += statement[i++];
            continue;
        }
        qsizetype stop = i + 1;
        while (stop < statement.size() && !statement[stop].isSpace())
            ++stop;
        const QString name = statement.mid(i + 1, stop - i - 1);
        vk::DataSet *ds = &rowSet;
        QString fieldName = name;
        if (const qsizetype bang = name.indexOf(QLatin1Char('!')); bang >= 0) {
            ds = FindDataSet(name.left(bang));
            if (!ds || !ds->active())
                throw vk::DataSetError(QStringLiteral(u"数据集 '%1' 没有找到").arg(name.left(bang)));
            fieldName = name.mid(bang + 1);
        }
        const vk::Field &f = ds->fieldByName(fieldName);
        if (f.value().isNullOrUnassigned()) {
            vk::messageBox(QStringLiteral(u"参数不能为空！"), vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Warning,
                           vk::ModalResult::None, true, this);
            return;
        }
        sql += SqlText(f);
        i = stop;
    }
    TKQW *proxy = Proxy ? Proxy : ServerProxy;
    if (!proxy)
        return;
    const QPointer<TFBILL> alive(this);
    const vk::Variant packet = proxy->OpenData(sql);
    if (!alive || !packet.isBytes())
        return;
    vk::DataSet result;
    result.setData(packet.toBytes());
    if (result.isEmpty())
        return;
    result.first();
    for (const QString &pair : text.split(QLatin1Char(';'))) {
        const qsizetype colon = pair.indexOf(QLatin1Char(':'));
        if (colon < 0)
            break;
        vk::Field &target = rowSet.fieldByName(pair.left(colon).trimmed());
        const vk::Variant value = result.fieldByName(pair.mid(colon + 1).trimmed()).value();
        // The change handler stays off while the query writes the row.
        const vk::Field::ChangeHandler handler = changed.onChange();
        changed.setOnChange({});
        try {
            fill::EditRow(rowSet);
            target.setValue(value);
        } catch (...) {
            changed.setOnChange(handler);
            throw;
        }
        changed.setOnChange(handler);
    }
}
