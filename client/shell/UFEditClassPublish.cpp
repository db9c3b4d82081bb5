// The class designer's publishing commands and its exchange files.
#include "shell/UFEditClass.h"

#include "common/Captions.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/Field.h"
#include "dataset/Packet.h"
#include "engine/ProxyDefinitionServer.h"
#include "engine/MetadataLookups.h"
#include "forms/FileDialogs.h"
#include "forms/MessageBox.h"
#include "grid/DataGrid.h"
#include "serverapi/IKQW.h"
#include "shell/ClassExchange.h"
#include "runtime/ShellCaches.h"

#include <QPointer>
#include <QFileInfo>

namespace {

const QString XvkFilter = QStringLiteral("VKClass File|*.XVK");

// Disables the window while a command publishes and enables it on every path.
class Disabled {
public:
    explicit Disabled(QWidget *w)
        : w_(w)
    {
        w_->setEnabled(false);
    }
    ~Disabled()
    {
        if (w_)
            w_->setEnabled(true);
    }
    // False once the window went during a wait.
    bool Alive() const { return !w_.isNull(); }

private:
    QPointer<QWidget> w_;
};

} // namespace

void TFEditClass::emptyDefinitionCaches()
{
    // Windows opened after publishing read the definitions again.
    if (ServerProxy)
        ClearModuleTableCache(*ServerProxy);
    if (auto *own = dynamic_cast<TKQW *>(&proxy_); own && own != ServerProxy)
        ClearModuleTableCache(*own);
    if (const std::shared_ptr<ShellCaches> caches = Caches) {
        caches->ListDefCache.Clear();
        caches->BillDefCache.Clear();
        caches->EditDefCache.Clear();
    }
}

void TFEditClass::finishPublishing(zelvo::defs::ClassPublisher &publisher)
{
    emptyDefinitionCaches();
    refusals_ = publisher.Refusals();
    if (!refusals_.isEmpty())
        showProblem(QStringLiteral("以下语句被服务器拒绝:\n") + publisher.Summary());
}

void TFEditClass::ActReNewExecute()
{
    commitEditors();
    if (hasUnsavedChanges()) {
        vk::messageBox(QStringLiteral("检查到有修改未保存！请保存后再试！"), vk::CaptionHint, vk::MsgButtons::Ok,
                       vk::MsgIcon::Question, vk::ModalResult::None, true, this);
        return;
    }
    const QList<vk::Bookmark> selected = DBGridEh1->checkedRecords();
    if (selected.isEmpty()) {
        // Nothing to publish: say how to choose, rather than doing nothing in silence.
        vk::messageBox(QStringLiteral("请先在类别表格中勾选要更新的类别！"), vk::CaptionHint, vk::MsgButtons::Ok,
                       vk::MsgIcon::Information, vk::ModalResult::None, true, this);
        return;
    }
    Disabled guard(this);
    zelvo::defs::ProxyDefinitionServer server(proxy_);
    zelvo::defs::ClassPublisher publisher(server, DBNAME, COMPANIES);
    publisher.EnsureSystemTables(COMPANIES);
    for (const vk::Bookmark b : selected) {
        if (!guard.Alive())
            return;
        if (!ClientDataSet1.bookmarkValid(b))
            continue;
        ClientDataSet1.gotoBookmark(b);
        publisher.PublishClass(currentFid());
    }
    if (guard.Alive())
        finishPublishing(publisher);
}

void TFEditClass::ActionenewExecute()
{
    if (ClientDataSet1.isEmpty())
        return;
    Disabled guard(this);
    const int recNo = ClientDataSet1.recNo();
    if (!ActSaveExecute())
        return;
    ClientDataSet1.setRecNo(recNo);
    zelvo::defs::ProxyDefinitionServer server(proxy_);
    zelvo::defs::ClassPublisher publisher(server, DBNAME, COMPANIES);
    publisher.EnsureSystemTables(COMPANIES);
    if (!guard.Alive())
        return;
    publisher.PublishClass(currentFid());
    if (guard.Alive())
        finishPublishing(publisher);
}

void TFEditClass::ActMODExecute()
{
    zelvo::defs::DefRows classes;
    const vk::Bookmark at = ClientDataSet1.bookmark();
    for (const vk::Bookmark b : ClientDataSet1.allRows()) {
        ClientDataSet1.gotoBookmark(b);
        classes.append(currentClassRow());
    }
    if (at.isValid() && ClientDataSet1.bookmarkValid(at))
        ClientDataSet1.gotoBookmark(at);
    zelvo::defs::ProxyDefinitionServer server(proxy_);
    zelvo::defs::ClassPublisher publisher(server, DBNAME, COMPANIES);
    const QPointer<TFEditClass> alive(this);
    publisher.CreateModuleRows(classes);
    if (alive)
        finishPublishing(publisher);
}

void TFEditClass::ToolButton12Click()
{
    zelvo::defs::ProxyDefinitionServer server(proxy_);
    zelvo::defs::ClassPublisher publisher(server, DBNAME, COMPANIES);
    const QPointer<TFEditClass> alive(this);
    publisher.CopyAllDefinitions();
    if (alive)
        finishPublishing(publisher);
}

QByteArray TFEditClass::classFileText(int fid, QString *error)
{
    const QString where = QStringLiteral(" where FID=") + QString::number(fid);
    const vk::Variant cls = proxy_.OpenDataDB(DBNAME, QStringLiteral("select * from DTClassBill") + where);
    const vk::Variant fields = proxy_.OpenDataDB(DBNAME, QStringLiteral("select * from DTClassBillEntry") + where);
    if (!cls.isBytes() || !fields.isBytes()) {
        *error = QStringLiteral("不能读取类别 %1").arg(fid);
        return {};
    }
    return zelvo::shell::XvkText(vk::writeXmlPacket(vk::readPacket(cls.toBytes())),
                                 vk::writeXmlPacket(vk::readPacket(fields.toBytes())));
}

void TFEditClass::XML1Click()
{
    if (ClientDataSet1.isEmpty())
        return;
    const QString chosen = vk::getSaveFileName(this, QStringLiteral("转到XML"), QString(), XvkFilter);
    if (chosen.isEmpty())
        return;
    QString error;
    const QByteArray text = classFileText(currentFid(), &error);
    if (text.isEmpty() || !zelvo::shell::WriteXvkFile(zelvo::shell::XvkFileName(chosen), text, &error))
        showProblem(error);
}

void TFEditClass::XML3Click()
{
    if (ClientDataSet1.isEmpty())
        return;
    const QString chosen = vk::getSaveFileName(this, QStringLiteral("全部转到XML"), QString(), XvkFilter);
    if (chosen.isEmpty())
        return;
    const QString folder = QFileInfo(chosen).absolutePath();
    QStringList problems;
    // From the current class to the last one.
    for (bool more = true; more; more = !ClientDataSet1.eof()) {
        QString error;
        const QByteArray text = classFileText(currentFid(), &error);
        const QString number = ClientDataSet1.fieldByName(QStringLiteral("FNumber")).asString();
        if (text.isEmpty() || !zelvo::shell::WriteXvkFile(zelvo::shell::XvkFileInFolder(folder, number), text, &error))
            problems << error;
        ClientDataSet1.next();
    }
    if (!problems.isEmpty())
        showProblem(problems.join(QLatin1Char('\n')));
}

void TFEditClass::XML2Click()
{
    const QString chosen = vk::getOpenFileName(this, QStringLiteral("从XML转入"), QString(), XvkFilter);
    if (chosen.isEmpty())
        return;
    // Every file is read before anything is taken in: a damaged file changes nothing.
    QList<zelvo::shell::XvkContent> contents;
    for (const QString &path : chosen.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        zelvo::shell::XvkContent content;
        QString error;
        if (!zelvo::shell::ReadXvkFile(path, &content, &error)) {
            showProblem(error);
            return;
        }
        if (!zelvo::shell::FitXvk(&content, ClientDataSet1, ClientDataSet2, &error)) {
            showProblem(path + QStringLiteral(": ") + error);
            return;
        }
        contents.append(content);
    }
    postPending();
    QStringList replaced;
    for (const zelvo::shell::XvkContent &content : contents) {
        zelvo::shell::ImportXvk(content, ClientDataSet1, ClientDataSet2);
        replaced << ClientDataSet1.fieldByName(QStringLiteral("FNumber")).asString() + QLatin1Char(' ') +
                        ClientDataSet1.fieldByName(QStringLiteral("FName")).asString();
    }
    // The file's stored creation texts are published as they stand: say which classes came in.
    vk::messageBox(QStringLiteral("已转入(未保存):\n") + replaced.join(QLatin1Char('\n')), vk::CaptionHint,
                   vk::MsgButtons::Ok, vk::MsgIcon::Information, vk::ModalResult::None, true, this);
}
