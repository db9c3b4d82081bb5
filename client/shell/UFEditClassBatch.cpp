// The class designer's generation commands: "运转" for the current class and
// "批改显示", which changes display formats across all classes and generates
// each class again. Both change only the datasets; "保存" stores them.
#include "shell/UFEditClass.h"

#include "connection/LoginContext.h"
#include "dataset/Field.h"
#include "definitions/DefRow.h"
#include "engine/ProxyDefinitionServer.h"
#include "forms/ModalHook.h"
#include "serverapi/IKQW.h"
#include "protocol/SqlQuote.h"

#include <QInputDialog>

// fagsSaved comes from the server's stored row, not the grid. An unsaved tick in FLookUpFags
// therefore does not count, and a null or unassigned answer means false.
bool TFEditClass::compileCurrent(QStringList *problems)
{
    const int fid = currentFid();
    // The view follows FLookUpFags as saved.
    const bool fagsSaved =
        !proxy_
             .GetVarDB(DBNAME, QStringLiteral("SELECT FNumber FROM ") + BracketName(DBNAME) +
                                   QStringLiteral(".dbo.DTClassBill WHERE (FLookUpFags = 1) AND (FID IN (") +
                                   QString::number(fid) + QStringLiteral("))"))
             .isNullOrUnassigned();
    zelvo::defs::ProxyDefinitionServer server(proxy_);
    zelvo::defs::ClassPublisher publisher(server, DBNAME, COMPANIES);
    zelvo::defs::ClassTexts texts;
    // When compiling fails, the refusals are kept for LastRefusals and the class row is not
    // touched.
    if (!publisher.Compile(currentClassRow(), currentFieldRows(), fagsSaved, &texts)) {
        refusals_ = publisher.Refusals();
        problems->append(QStringLiteral("运转失败:\n") + publisher.Summary());
        return false;
    }
    // The class row is left in edit state. ChangeDisplayFormats posts it, and otherwise the next
    // postPending does. Each table text goes into the field named after its key plus "SQL" when
    // that field exists, so "FCdss2" fills "FCdss2SQL". ViewSQL is always written.
    ClientDataSet1.edit();
    for (auto it = texts.tables.cbegin(); it != texts.tables.cend(); ++it)
        if (vk::Field *f = ClientDataSet1.findField(it.key() + QStringLiteral("SQL")))
            f->setValue(it.value());
    ClientDataSet1.fieldByName(QStringLiteral("ViewSQL")).setValue(texts.viewSql);
    if (!texts.warnings.isEmpty())
        problems->append(QStringLiteral("生成的语句中有服务器不会接受的部分:\n") +
                         texts.warnings.join(QLatin1Char('\n')));
    return true;
}

void TFEditClass::ActCOMPExecute()
{
    if (ClientDataSet1.isEmpty())
        return;
    postPending();
    QStringList problems;
    // The return value is not needed: a failure and any warnings both arrive in problems.
    compileCurrent(&problems);
    if (!problems.isEmpty())
        showProblem(problems.join(QLatin1Char('\n')));
}

namespace {

// One input box with the caption of the batch change; empty on cancel.
QString Ask(QWidget *parent, const QString &prompt, const QString &fallback)
{
    QInputDialog ask(parent);
    ask.setWindowTitle(QStringLiteral("更新显示数位"));
    ask.setLabelText(prompt);
    ask.setTextValue(fallback);
    // A cancel and an empty answer both give an empty string, which the callers treat as stop.
    return vk::execModal(&ask) == vk::ModalResult::Ok ? ask.textValue() : QString();
}

} // namespace

void TFEditClass::ToolButton11Click()
{
    const QString name = Ask(this, QStringLiteral("请输入查找字段名:"), QStringLiteral("Qty"));
    if (name.isEmpty())
        return;
    const QString oldFormat = Ask(this, QStringLiteral("请输入查找原格式:"), QStringLiteral("0.00"));
    if (oldFormat.isEmpty())
        return;
    // An empty new format is not checked here; ChangeDisplayFormats rejects it and changes
    // nothing.
    const QString newFormat = Ask(this, QStringLiteral("请输入新格式:"), QStringLiteral("0.00"));
    ChangeDisplayFormats(name, oldFormat, newFormat);
}

bool TFEditClass::ChangeDisplayFormats(const QString &fieldName, const QString &oldFormat, const QString &newFormat)
{
    // The name is matched as a case-insensitive substring, and the format must match exactly.
    // "Qty" with "0.00" changes FFiled "FQtyIn" with format "0.00" but not one with "0.000". Both
    // formats must contain a '.'.
    const QString name = fieldName.toUpper();
    if (name.isEmpty() || oldFormat.isEmpty() || newFormat.isEmpty() || !oldFormat.contains(QLatin1Char('.')) ||
        !newFormat.contains(QLatin1Char('.')) || ClientDataSet1.isEmpty())
        return false;
    postPending();
    const vk::Bookmark at = ClientDataSet1.bookmark();
    QStringList problems;
    // Moving the class cursor moves the detail link, so the inner loop sees each class's own
    // fields. Every class is compiled again, even one with no matching field.
    for (ClientDataSet1.first(); !ClientDataSet1.eof(); ClientDataSet1.next()) {
        for (ClientDataSet2.first(); !ClientDataSet2.eof(); ClientDataSet2.next()) {
            vk::Field &format = ClientDataSet2.fieldByName(QStringLiteral("FFormatStr"));
            if (!ClientDataSet2.fieldByName(QStringLiteral("FFiled")).asString().toUpper().contains(name) ||
                format.asString() != oldFormat)
                continue;
            ClientDataSet2.edit();
            format.setValue(newFormat);
            ClientDataSet2.post();
        }
        compileCurrent(&problems);
        if (ClientDataSet1.state() != vk::DataSetState::Browse)
            ClientDataSet1.post();
    }
    // The user is returned to the class they were on, if its bookmark is still valid after the
    // loop.
    if (at.isValid() && ClientDataSet1.bookmarkValid(at))
        ClientDataSet1.gotoBookmark(at);
    if (!problems.isEmpty())
        showProblem(problems.join(QLatin1Char('\n')));
    return true;
}
