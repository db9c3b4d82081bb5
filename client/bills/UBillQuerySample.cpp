// Ctrl+F1 in a query definition's SQL memo: the query runs once with sample values, its
// parameters become the parameter rows, its columns the column rows, and its data the sample
// file "ABC.XML" that the report designer reads.
#include "bills/QueryParamScan.h"
#include "bills/UBill.h"

#include "common/Captions.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/Field.h"
#include "engine/PrintHandOver.h"
#include "forms/MessageBox.h"
#include "grid/DataGrid.h"
#include "grid/editors/TextEditors.h"

#include "protocol/SqlQuote.h"

#include <QDir>

namespace {

// The type a parameter row shows in the column of its data type ("" when the grid has none).
QString ParamType(vk::DataGrid &grid, int row)
{
    int column = -1;
    for (int i = 0; i < grid.columns().count(); ++i)
        if (grid.columns().at(i).fieldName.indexOf(QLatin1String("FDataType")) > 0 ||
            grid.columns().at(i).lookup.resultField.indexOf(QLatin1String("FDataType")) > 0)
            column = i;
    return column < 0 ? QString() : grid.model()->index(row, column).data(Qt::DisplayRole).toString();
}

QString SampleValue(const QString &type)
{
    // The zero date-time of the dataset engine: 1899-12-30 00:00:00.
    if (type == QLatin1String("Date"))
        return QuotedSql(QStringLiteral("1899-12-30"));
    if (type == QLatin1String("Time"))
        return QuotedSql(QStringLiteral("00:00:00"));
    return QStringLiteral("''");
}

void SetIfEmpty(vk::Field &f, const vk::Variant &value)
{
    if (f.isNull() || f.asString().isEmpty())
        f.setValue(value);
}

} // namespace

void TFBILL::KeyQuerySample(QWidget &w)
{
    auto *memo = qobject_cast<vk::DbMemo *>(&w);
    if (!memo)
        return;
    const QPointer<TFBILL> alive(this);
    try {
        QString text = memo->toPlainText();
        vk::DataSet &params = Cdss_[1];
        vk::DataSet &columns = Cdss_[0];
        const QStringList names = QueryParamNames(text);
        // A text with parameters rebuilds the parameter rows; one without keeps them.
        if (!names.isEmpty() && params.active()) {
            if (params.state() != vk::DataSetState::Browse)
                params.cancel();
            while (!params.isEmpty()) {
                params.last();
                params.deleteRecord();
            }
            // The rows are numbered as the text names them: the stored rows are keyed by their number.
            vk::Field *number = params.findField(QStringLiteral("FIndex"));
            int n = 0;
            for (const QString &name : names) {
                params.append();
                params.fieldByName(QStringLiteral("FParam")).setValue(name);
                if (number)
                    number->setValue(++n);
                params.post();
            }
        }
        QMap<QString, QString> samples;
        if (params.active() && params.findField(QStringLiteral("FParam")))
            for (int row = 0; row < params.recordCount(); ++row) {
                const QString name =
                    params.valueAt(params.rowAt(row), params.fieldByName(QStringLiteral("FParam")).index()).toString();
                samples.insert(name, SampleValue(ParamType(*FCdss2, row)));
            }
        text.replace(QStringLiteral("[DBNAME]"), QLatin1Char('[') + DBNAME + QLatin1Char(']'));
        text = ReplaceQueryParams(text, samples);

        TKQW *proxy = Proxy ? Proxy : ServerProxy;
        if (!proxy)
            return;
        const vk::Variant packet = proxy->OpenDataDB(COMPANIES, QStringLiteral("SET NOCOUNT ON;\r") + text +
                                                                    QStringLiteral("\rSET NOCOUNT OFF;"));
        if (!alive)
            return;
        if (packet.isNullOrUnassigned() || packet.toBytes().isEmpty())
            return;
        vk::DataSet result;
        result.setData(packet.toBytes());
        result.saveToFile(QDir(PrintFolder()).filePath(QStringLiteral("ABC.XML")));
        if (!columns.active())
            return;
        if (columns.state() != vk::DataSetState::Browse)
            columns.post();
        for (int i = 0; i < result.fieldCount(); ++i) {
            const vk::Field &f = result.field(i);
            if (columns.locate(QStringLiteral("FFiled"), vk::Variant(f.fieldName())))
                columns.edit();
            else
                columns.append();
            columns.fieldByName(QStringLiteral("FFiled")).setValue(f.fieldName());
            SetIfEmpty(columns.fieldByName(QStringLiteral("FFiledName")), f.fieldName());
            SetIfEmpty(columns.fieldByName(QStringLiteral("FWidth")), f.size());
            columns.fieldByName(QStringLiteral("FEntryID")).setValue(i + 1);
            columns.post();
        }
    } catch (const std::exception &e) {
        if (!alive)
            return;
        EndKeyBusy();
        vk::messageBox(QString::fromUtf8(e.what()), vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Warning,
                       vk::ModalResult::None, true, this);
    }
}
