// The class designer's row commands: copying a class, renumbering it, and
// duplicating a field row, with the grids' keys that reach them.
#include "shell/UFEditClass.h"

#include "connection/LoginContext.h"
#include "dataset/Field.h"
#include "dataset/Packet.h"
#include "definitions/DefRow.h"
#include "engine/ProxyDefinitionServer.h"
#include "forms/ModalHook.h"
#include "grid/DataGrid.h"
#include "serverapi/IKQW.h"
#include "protocol/SqlQuote.h"

#include <QInputDialog>
#include <QKeyEvent>
#include <QRegularExpression>

namespace {

// Every column of a packet row copied by name, with FID and FStatus made 0.
void AppendCopy(vk::DataSet &target, const vk::Packet &packet, const vk::PacketRow &row)
{
    target.append();
    for (qsizetype i = 0; i < packet.fields.size() && i < row.values.size(); ++i) {
        vk::Field *f = target.findField(packet.fields[i].name);
        if (!f)
            continue;
        const bool zeroed = packet.fields[i].name.compare(QLatin1String("FID"), Qt::CaseInsensitive) == 0 ||
                            packet.fields[i].name.compare(QLatin1String("FStatus"), Qt::CaseInsensitive) == 0;
        f->setValue(zeroed ? vk::Variant(0) : row.values[i]);
    }
    target.post();
}

} // namespace

void TFEditClass::ActCopyExecute()
{
    if (ClientDataSet1.isEmpty())
        return;
    // A pending field edit belongs to the source class: it is posted first, never overwritten.
    postPending();
    const QString fid = QString::number(currentFid());
    const vk::Variant cls = proxy_.OpenDataDB(DBNAME, QStringLiteral("select * from DTClassBill where FID=") + fid +
                                                          QStringLiteral(" Order By FID"));
    const vk::Variant fields = proxy_.OpenDataDB(DBNAME, QStringLiteral("select * from DTClassBillEntry where FID=") +
                                                             fid + QStringLiteral(" Order By FID,FIndex"));
    if (!cls.isBytes() || !fields.isBytes()) {
        showProblem(QStringLiteral("不能读取类别 ") + fid);
        return;
    }
    const vk::Packet classPacket = vk::readPacket(cls.toBytes());
    const vk::Packet fieldPacket = vk::readPacket(fields.toBytes());
    for (const vk::PacketRow &row : classPacket.rows)
        AppendCopy(ClientDataSet1, classPacket, row);
    for (const vk::PacketRow &row : fieldPacket.rows)
        AppendCopy(ClientDataSet2, fieldPacket, row);
}

bool TFEditClass::RenumberClass(const QString &answer)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    const QString next = answer.trimmed();
    const int old = currentFid();
    if (ClientDataSet1.isEmpty() || !digits.match(next).hasMatch() || next.toInt() == old)
        return false;
    // The number must be free in the live tables too: live rows outlive a design-time delete.
    for (const char *table : {"DTClassBill", "TClassBill"})
        if (!proxy_
                 .GetVarDB(DBNAME,
                           QStringLiteral("SELECT Fid from %1 where Fid=%2").arg(QString::fromLatin1(table), next))
                 .isNullOrUnassigned())
            return false;
    const QString db = BracketName(DBNAME);
    const QString from = QString::number(old);
    QString batch;
    for (const char *table : {"DTClassBillEntry", "TClassBillEntry"}) {
        batch += QStringLiteral("UPDATE %1.dbo.%2 SET Fid=%3 where Fid=%4\r\n")
                     .arg(db, QString::fromLatin1(table), next, from);
        batch += QStringLiteral("UPDATE %1.dbo.%2 SET FLookUpTableID=%3 where FLookUpTableID=%4\r\n")
                     .arg(db, QString::fromLatin1(table), next, from);
    }
    // MRPFID is a column of the class tables.
    for (const char *table : {"DTClassBill", "TClassBill"}) {
        batch += QStringLiteral("UPDATE %1.dbo.%2 SET MRPFID=%3 where MRPFID=%4\r\n")
                     .arg(db, QString::fromLatin1(table), next, from);
        batch += QStringLiteral("UPDATE %1.dbo.%2 SET Fid=%3 where Fid=%4\r\n")
                     .arg(db, QString::fromLatin1(table), next, from);
    }
    // One batch, applied whole or not at all.
    zelvo::defs::ProxyDefinitionServer server(proxy_);
    QString error;
    if (!server.Exec(DBNAME, batch, &error)) {
        showProblem(QStringLiteral("更新FID失败: ") + error);
        return false;
    }
    reload();
    ClientDataSet1.locate(QStringLiteral("FID"), next.toInt());
    return true;
}

void TFEditClass::DuplicateFieldRow()
{
    if (ClientDataSet2.state() != vk::DataSetState::Browse)
        ClientDataSet2.post();
    if (ClientDataSet2.isEmpty())
        return;
    vk::VariantList values;
    for (int i = 0; i < ClientDataSet2.fieldCount(); ++i)
        values.append(ClientDataSet2.field(i).value());
    ClientDataSet2.append();
    for (int i = 0; i < ClientDataSet2.fieldCount(); ++i) {
        vk::Field &f = ClientDataSet2.field(i);
        if (f.fieldName().compare(QLatin1String("FEntryID"), Qt::CaseInsensitive) == 0 ||
            f.fieldName().compare(QLatin1String("FKEntryID"), Qt::CaseInsensitive) == 0 || !f.isNull())
            continue;
        f.setValue(values[i]);
    }
}

bool TFEditClass::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return vk::Form::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->modifiers() != Qt::ControlModifier)
        return vk::Form::eventFilter(watched, event);
    if (watched == DBGridEh1 && key->key() == Qt::Key_F11 && !ClientDataSet1.isEmpty()) {
        QInputDialog ask(this);
        ask.setWindowTitle(QStringLiteral("更新FID"));
        ask.setLabelText(QStringLiteral("FID:") + QString::number(currentFid()));
        ask.setTextValue(QString::number(currentFid()));
        if (vk::execModal(&ask) == vk::ModalResult::Ok)
            RenumberClass(ask.textValue());
        return true;
    }
    if (watched == DBGridEh2 && key->key() == Qt::Key_F2) {
        DuplicateFieldRow();
        return true;
    }
    return vk::Form::eventFilter(watched, event);
}
