// Query-analysis list windows: the builder's road for stored queries and the
// executor of their operations.
#include "modules/QueryAnalysis.h"
#include "modules/ListActionCodes.h"
#include "modules/ListActionFrame.h"

#include "modules/QueryParams.h"
#include "modules/UChild.h"
#include "modules/UReportParams.h"
#include "modules/PacketRowText.h"

#include "common/Captions.h"
#include "connection/LoginContext.h"
#include "dataset/Packet.h"
#include "engine/GridExchange.h"
#include "forms/MessageBox.h"
#include "forms/Messages.h"
#include "common/MessageNumbers.h"
#include "grid/DataGrid.h"
#include "grid/GridColumn.h"
#include "grid/GridColumns.h"
#include "grid/GridTree.h"
#include "protocol/CallText.h"
#include "serverapi/IKQW.h"
#include "shell/ProxyWait.h"
#include "shell/WaitGuard.h"
#include "protocol/SqlQuote.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QPointer>
#include <QTimer>

namespace {

// Each text names the extra columns of the stored query's class when its
// definition has them, else one blank.
const char *const kOptionalColumns[] = {
    "IF (EXISTS (SELECT 1 FROM TClassBill INNER JOIN TClassBillEntry ON TClassBill.FID = TClassBillEntry.FID  WHERE "
    "(TClassBill.FTableName = N'sysQuery') AND (TClassBillEntry.FTableType = N'FTableName') AND "
    "(TClassBillEntry.FFiled = N'keys')))   SELECT ',sysQuery.ISTree,sysQuery.Keys,sysQuery.Pans' ELSE    SELECT ' '",
    "IF (EXISTS (SELECT 1 FROM TClassBill INNER JOIN TClassBillEntry ON TClassBill.FID = TClassBillEntry.FID  WHERE "
    "(TClassBill.FTableName = N'sysQuery') AND (TClassBillEntry.FTableType = N'FTableName') AND "
    "(TClassBillEntry.FFiled = N'EditModuleid')))   SELECT ',sysQuery.EditModuleid' ELSE    SELECT ' '",
    "IF (EXISTS (SELECT 1 FROM TClassBill INNER JOIN TClassBillEntry ON TClassBill.FID = TClassBillEntry.FID  WHERE "
    "(TClassBill.FTableName = N'sysQuery') AND (TClassBillEntry.FTableType = N'FCdss') AND "
    "(TClassBillEntry.FFiled = N'SumList')))   SELECT ',sysQueryEntry.SumList' ELSE    SELECT ' '",
};

void message(const QString &text, QWidget *parent)
{
    vk::messageBox(text, vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Information, vk::ModalResult::None, true,
                   parent);
}

// A tree query's rows are shown as a tree named "ME" in the grid's place: the grid keeps the
// columns, the layout and the current row that export, print and drill-down work on.
void ShowRowsAsTree(TFChild &form, const QString &keyField, const QString &parentField)
{
    auto *tree = new vk::GridTreeView(*form.DBGridEh1, keyField, parentField, false);
    tree->setObjectName(QStringLiteral("ME"));
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setEnabled(form.DBGridEh1->isEnabled());
    auto *column = static_cast<QBoxLayout *>(form.DBGridEh1->parentWidget()->layout());
    column->insertWidget(column->indexOf(form.DBGridEh1), tree, 1);
    form.DBGridEh1->hide();
    // A double click drills down as on the grid's rows.
    tree->viewport()->installEventFilter(&form);
    form.ME = tree;
}

} // namespace

QString QueryColumnsSql(const QString &moduleNumber, const QString &optionalColumns, const QString &queryName)
{
    const QString nameCondition =
        queryName.isEmpty() ? QString() : QStringLiteral(" and sysQuery.FName=") + QuotedSql(queryName);
    return QStringLiteral(" SELECT     sysQuery.FBillNo, sysQuery.FName, sysQueryEntry.FEntryID, sysQueryEntry.FFiled, "
                          "sysQueryEntry.FFiledName , sysQueryEntry.FWidth, sysQueryEntry.FFormatStr") +
           optionalColumns +
           QStringLiteral(" FROM       sysQuery INNER JOIN sysQueryEntry ON sysQuery.FInterID = sysQueryEntry.FInterID "
                          " WHERE     (sysQuery.FBillNo = ") +
           QuotedSql(moduleNumber) + QLatin1Char(')') + nameCondition +
           QStringLiteral(" ORDER BY sysQuery.FBillNo, sysQueryEntry.FEntryID ");
}

void InitQueryChildForm(TFChild &form, IKQW &proxy)
{
    form.FReportModule = form.FModuleID;
    QString optional;
    for (const char *sql : kOptionalColumns) {
        const vk::Variant v = proxy.GetVarDB(DBNAME, QString::fromUtf8(sql));
        optional += v.isString() && !v.toString().trimmed().isEmpty() ? v.toString() : QStringLiteral(" ");
    }
    // A bill's own query is named after the operation: "number BILL name".
    const QString caption = form.windowTitle();
    const QString queryName = caption.contains(QStringLiteral("BILL "))
                                  ? caption.mid(caption.indexOf(QLatin1Char(' ')) + 1).left(100)
                                  : QString();
    const vk::Variant rows = proxy.OpenDataDB(DBNAME, QueryColumnsSql(form.FReportModule, optional, queryName));
    const vk::Packet columns = rows.isBytes() ? vk::readPacket(rows.toBytes()) : vk::Packet{};
    // The column rows stay with the window: columns that follow a packet take their titles.
    if (rows.isBytes())
        form.CDS.setData(rows.toBytes());

    const vk::Variant text = StoredQueryText(proxy, form.FReportModule);
    form.FListSelect = text.isNullOrUnassigned() ? QString() : text.toString();

    // A tree query names the fields of its rows' key and parent key.
    if (!columns.rows.empty() && IsSetFlag(RowText(columns, columns.rows.front(), "ISTree")))
        ShowRowsAsTree(form, RowText(columns, columns.rows.front(), "Keys"),
                       RowText(columns, columns.rows.front(), "Pans"));

    const bool sums = columns.fieldIndex(QStringLiteral("SumList")) >= 0;
    form.DBGridEh1->setFooterVisible(sums);
    form.FAutoColumns = columns.rows.size() <= 3;
    form.LoadGridSeting();
    if (form.FAutoColumns)
        return;
    for (const vk::PacketRow &r : columns.rows) {
        vk::GridColumn column(RowText(columns, r, "FFiled"), RowText(columns, r, "FFiledName"),
                              RowText(columns, r, "FWidth").toInt() * form.FFontRatio / 100);
        const QString format = RowText(columns, r, "FFormatStr");
        if (format != QLatin1String("IMG"))
            column.displayFormat = format;
        column.titleFilter = true;
        column.visible = column.width > 0;
        if (sums && IsSetFlag(RowText(columns, r, "SumList"))) {
            column.footer = vk::FooterKind::Sum;
            column.footerFormat = format;
        }
        form.DBGridEh1->columns().add(column);
    }
    form.SetGridIndex();
}

void TFChild::StartQuery()
{
    // The first run comes after the opening that showed the window has ended.
    QTimer::singleShot(0, this, [this] {
        if (QAction *run = findChild<QAction *>(QStringLiteral("TBA%1").arg(ListAction::Run)))
            run->trigger();
    });
}

void TFChild::ExecuteQuery(QAction *action)
{
    const TAfterWait after(this);
    const QString right = action->toolTip();
    const int code = action->data().toInt();
    if (!EnterListAction(*this, after) || !ListActionAllowed(*this, proxy_, FReportModule, right, after))
        return;
    const ProxyWait wait;
    switch (code) {
    case ListAction::Run: {
        const QByteArray current = Cds1.active() ? Cds1.data() : QByteArray();
        // The tree is closed while the query runs and opened again on whatever rows stand after it.
        struct ReopenTree {
            QPointer<vk::GridTreeView> tree;
            ~ReopenTree()
            {
                if (tree)
                    tree->treeModel().setOpen(true);
            }
        } reopen{ME};
        if (ME)
            ME->treeModel().setOpen(false);
        try {
            const std::optional<QByteArray> result =
                RunParamQuery(proxy_, FReportModule, current, FParamDialog, true, this);
            if (!after.MayGoOn())
                return;
            if (result && !result->isEmpty())
                vk::postMessage(this, vk::WM_DATACHANGED, 0, 1, *result);
        } catch (const std::exception &) {
            if (!after.MayGoOn())
                return;
            EndBusy();
            message(QStringLiteral(u"查询条件不合理！"), this);
            return;
        }
        break;
    }
    case ListAction::Export: {
        if (!Cds1.active())
            break;
        const int recNo = Cds1.recNo();
        // No message-driven refresh replaces the rows while they are written; the
        // user's own choice comes back afterwards.
        const bool refresh = RefreshB->isChecked();
        RefreshB->setChecked(false);
        vk::GridExportRequest request;
        request.kind =
            DBGridEh1->checkedRecords().isEmpty() ? vk::GridExportKind::AllRows : vk::GridExportKind::SelectedRows;
        try {
            ExportGrid(request);
        } catch (const std::exception &) {
        }
        if (!after.MayGoOn())
            return;
        RefreshB->setChecked(refresh);
        if (recNo > 0 && recNo <= Cds1.recordCount())
            Cds1.setRecNo(recNo);
        break;
    }
    case ListAction::Print: PrintQuery(action->text()); break;
    default: break;
    }
    if (after.MayGoOn())
        EndBusy();
}
