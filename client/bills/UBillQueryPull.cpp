// The query pull of a bar-code editor: its hint holds a GetQueryToBill command whose
// stored query reads the scanned code from the editor's field; the query's rows are
// merged into the target grid as a header script's GetQueryToBill merges them.
#include "bills/UBill.h"

#include "bills/QueryToBill.h"

#include "common/Captions.h"
#include "connection/UnitServer.h"
#include "forms/MessageBox.h"
#include "grid/editors/DataEditor.h"

#include <QPointer>

void TFBILL::QueryPull(QWidget &editor)
{
    const QString head = QStringLiteral("GetQueryToBill(");
    const QString hint = editor.toolTip();
    if (!hint.startsWith(head))
        return;
    QString params = hint.mid(head.size());
    if (const qsizetype end = params.indexOf(QLatin1String(");")); end >= 0)
        params.truncate(end);
    params += QLatin1Char(',');
    auto *data = dynamic_cast<vk::DataEditor *>(&editor);
    TKQW *proxy = Proxy ? Proxy : ServerProxy;
    if (!proxy)
        return;
    const QPointer<TFBILL> alive(this);
    auto lock = DataLock();
    const bool began = BeginLongUp();
    try {
        QueryToBill(*this, *proxy, params, data ? data->dataSet() : nullptr, QueryToBillForm::LookupCombo);
    } catch (const vk::AbortError &) {
    } catch (const std::exception &e) {
        if (lock.owns_lock())
            lock.unlock();
        if (alive)
            vk::messageBox(QString::fromUtf8(e.what()), vk::CaptionError, vk::MsgButtons::Ok, vk::MsgIcon::Error,
                           vk::ModalResult::None, true, this);
    }
    if (began && alive)
        EndLongUp();
}
