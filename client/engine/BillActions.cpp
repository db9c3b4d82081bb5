// The bill window's actions as rights, the module's settings and the module
// commands of the VKI field script decide them: which show, which are
// enabled, the print tool button's report menu, the special-modify menu and
// the change operation.
#include "engine/BillBuilders.h"

#include "engine/BillFieldDef.h"
#include "engine/BillForm.h"
#include "engine/FieldKinds.h"
#include "engine/MetadataLookups.h"

#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "protocol/CallText.h"
#include "protocol/SqlQuote.h"

#include <QAction>
#include <QMenu>
#include <QRegularExpression>
#include <QToolButton>
#include <QWidget>

namespace {

// The message list the right check fills is thrown away; only its boolean answer is used.
bool Right(TKQW &proxy, const QString &defModule, const QString &right)
{
    vk::Variant msgs;
    return proxy.CheckRight(VkUser, defModule, right, msgs);
}

QAction *Act(BillForm &form, const char *name)
{
    // The window is expected to own every action named in this file, so a missing one throws
    // rather than returning null and aborts the whole build.
    QAction *a = form.Action(QString::fromLatin1(name));
    if (!a)
        throw std::runtime_error(std::string("the bill window lacks the action ") + name);
    return a;
}

// Does the module offer the operation (whatever the user holds)?
bool Offered(TKQW &proxy, const QString &defModule, const QString &right)
{
    const vk::Variant v = proxy.GetVarDB(
        DBNAME,
        QStringLiteral("IF EXISTS (SELECT 1 FROM modright INNER JOIN sysright ON modright.modright_rightid_n =  "
                       "sysright.sysright_id_n INNER JOIN module ON modright.module_Newid = "
                       "module.module_Newid WHERE     (module.module_id_s = ") +
            QuotedSql(defModule) + QStringLiteral(") AND (sysright.sysright_name_s = ") + QuotedSql(right) +
            QStringLiteral(")) select 1 else select 0"));
    // A null or unassigned answer, or any value other than 1, counts as not offered.
    return !v.isNullOrUnassigned() && v.toInt() == 1;
}

// A drop-down menu owned by the window on the tool button of that name.
QMenu *DropDownOf(BillForm &form, const char *button)
{
    auto *tool = form.Window().findChild<QToolButton *>(QString::fromLatin1(button));
    if (!tool)
        throw std::runtime_error(std::string("the bill window lacks the tool button ") + button);
    // The menu is parented to the window, so the window owns and frees it, not the tool button.
    auto *menu = new QMenu(&form.Window());
    tool->setMenu(menu);
    // With MenuButtonPopup, clicking the button still runs its own action and only the arrow opens
    // the menu.
    tool->setPopupMode(QToolButton::MenuButtonPopup);
    return menu;
}

// The script from the name on, cut after the script's first ");" (empty when
// that lies before the name).
QString UpToFirstClose(const QString &script, qsizetype at)
{
    const qsizetype close = script.indexOf(QStringLiteral(");"));
    // For example, in "a(); InportFormAllTxt(x);" the first ");" is at 2, before the name, so the
    // result is empty. If the script has no ");" at all, close is -1 and the result is empty too.
    return close < at ? QString() : script.mid(at, close + 2 - at);
}

// What follows the name up to the script's first ");".
QString ScriptArgument(const QString &script, qsizetype at, qsizetype nameLength)
{
    // The name is skipped by its length. In "SetIsNotDeleteGrid(FCdss2);" with at 0 and length 19,
    // this returns "FCdss2".
    const qsizetype from = at + nameLength;
    const qsizetype close = script.indexOf(QStringLiteral(");"));
    return close < from ? QString() : script.mid(from, close - from);
}

void SpecialModifyMenu(BillForm &form, const QString &script, qsizetype at)
{
    QMenu *menu = DropDownOf(form, "O");
    // 13 is the length of "OtherExecute(". At most 200 characters after it are read, and the list
    // is cut at its first ");".
    QString list = script.mid(at + 13, 200);
    if (const qsizetype close = list.indexOf(QStringLiteral(");")); close >= 0)
        list.truncate(close);
    // The trailing "//" gives the last item a separator too, so the loop handles it like the
    // others.
    list += QStringLiteral("//");
    const QString tag = QStringLiteral("ButtonName:");
    for (qsizetype sep = list.indexOf(QStringLiteral("//")); sep >= 0; sep = list.indexOf(QStringLiteral("//"))) {
        const QString item = list.left(sep);
        QString caption;
        const QString head = item.left(200);
        if (const qsizetype n = head.indexOf(tag); n >= 0) {
            // The caption runs from "ButtonName:" up to the next ';', or to the item's end. An
            // item without the tag gets an empty caption.
            caption = head.mid(n + tag.size());
            if (const qsizetype semi = caption.indexOf(QLatin1Char(';')); semi >= 0)
                caption.truncate(semi);
        }
        QAction *a = form.AddActionLike(caption, QStringLiteral("ActEOther"));
        // The full item text goes into the tooltip, so the action keeps all the item's parameters
        // and not just its caption.
        a->setToolTip(item);
        menu->addAction(a);
        // Each pass removes the item, its "//" and one more character after it. Without this
        // removal the loop would find the same separator again and never end.
        list.remove(0, sep + 3);
    }
}

// The edit switch of "OnInputEdit(": the key IsEdit turns row editing over to the import.
void InputEditSwitch(BillForm &form, const QString &hint)
{
    // 12 is the length of "OnInputEdit(". The hint passed in is the tooltip that CommandText built
    // from that command.
    QString params = hint.mid(12);
    if (const qsizetype close = params.indexOf(QStringLiteral(");")); close >= 0)
        params.truncate(close);
    // The added comma means the last parameter is followed by the same separator as the ones
    // before it.
    params += QLatin1Char(',');
    const QString isEdit = GetParamValue(params, QStringLiteral("IsEdit"));
    // Any IsEdit value other than exactly "True" or "False", including a missing one, leaves the
    // window as it is.
    if (isEdit != QLatin1String("True") && isEdit != QLatin1String("False"))
        return;
    QAction *save = Act(form, "ActSave");
    // With "True" the row actions follow the save action's enabled state; with "False" they take
    // the opposite.
    const bool rowsShown = isEdit == QLatin1String("True") ? save->isEnabled() : !save->isEnabled();
    for (const char *name : {"ActRowDel", "ActInsert", "ActPrior", "ActNext"})
        Act(form, name)->setVisible(rowsShown);
    const bool mrp = Act(form, "ActMrp")->isVisible();
    // Save's enabled state is replaced only after rowsShown has been read from it. Reversing these
    // steps would make the row actions follow the new value instead of the old one.
    save->setEnabled(isEdit == QLatin1String("True") ? mrp : !mrp);
    // Panel3 shows exactly when saving is disabled.
    form.Panel3().setVisible(!save->isEnabled());
}

} // namespace

QString CommandText(const QString &script, const QString &name)
{
    const qsizetype at = script.indexOf(name);
    if (at < 0)
        return {};
    const QString text = script.mid(at);
    // For example, with "x OnAutoSu(a" and no ");" after the name, the result is "OnAutoSu(a" with
    // its last two characters dropped, giving "OnAutoSu".
    return script.indexOf(QStringLiteral(");"), at + 1) < 0 ? text.left(std::max<qsizetype>(text.size() - 2, 0)) : text;
}

void BuildBillActions(BillBuildContext &ctx)
{
    BillForm &form = ctx.form;
    TKQW &proxy = *ctx.proxy;
    // The A action's visibility follows the user's right, while the O action is only enabled or
    // disabled, so it stays on show.
    Act(form, "ActA")->setVisible(Right(proxy, ctx.defModule, QStringLiteral(u"审核")));
    Act(form, "ActO")->setEnabled(Right(proxy, ctx.defModule, QStringLiteral(u"关闭")));

    QAction *print = Act(form, "ActPrint");
    // The print right and the report menu are consulted only when the header dataset has a VKI
    // field. Either way, print's visibility is set again further down from whether the header has
    // rows.
    if (form.Cds1().findField(QStringLiteral("VKI"))) {
        const bool may = Right(proxy, ctx.defModule, QStringLiteral(u"打印"));
        print->setVisible(may);
        print->setEnabled(may);
        if (may) {
            // The server returns one report name per line; any line-break style is accepted and
            // blank lines are dropped.
            const QStringList reports =
                proxy
                    .GetList(QStringLiteral("Select FName From sysreport where FNumber = ") +
                             QuotedSql(form.FModuleID()))
                    .split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts);
            // A single report needs no menu; the drop-down on tool button T appears only with two
            // or more.
            if (reports.size() > 1) {
                QMenu *menu = DropDownOf(form, "T");
                for (const QString &name : reports) {
                    // The report whose trimmed name equals the print right's literal gets no menu
                    // entry.
                    if (name.trimmed() == QStringLiteral(u"打印"))
                        continue;
                    QAction *a = form.AddActionLike(name.trimmed(), QStringLiteral("ActPrint"));
                    a->setToolTip(print->text());
                    menu->addAction(a);
                }
            }
        }
    }
    // A new bill has nothing to print yet; Enabled keeps the right.
    print->setVisible(!form.Cds1().isEmpty());

    ctx.priceRight = Right(proxy, ctx.defModule, QStringLiteral(u"单价"));
    // The form keeps the same price-right flag as the build context, so later steps that read
    // either one agree.
    form.Built().PriceRight = ctx.priceRight;
    // The price fields of every table: kept out of drop-down lists without the right.
    for (const vk::Bookmark b : ctx.cds.allRows())
        if (FieldTypeOf(ctx.cds.valueAt(b, ctx.cds.fieldByName(QStringLiteral("FDataType")).index()).toString())
                ->priceRight)
            ctx.priceFields << ctx.cds.valueAt(b, ctx.cds.fieldByName(QStringLiteral("FFiled")).index()).toString();

    // The MRP module is a class setting: it stands on every definition row, not on the bill.
    if (ctx.cds.findField(QStringLiteral("MRPFID")) && !form.Cds1().isEmpty() &&
        DefText(ctx.cds, QStringLiteral("MRPFID")).trimmed().toInt() > 0 && !Act(form, "ActSave")->isEnabled())
        Act(form, "ActMrp")->setVisible(true);
    // An empty FRedBlue definition leaves the red/blue action's visibility untouched; otherwise
    // the definition's flag decides it.
    if (!DefText(ctx.cds, QStringLiteral("FRedBlue")).isEmpty())
        Act(form, "ActRedBlue")->setVisible(DefFlag(ctx.cds, QStringLiteral("FRedBlue")));

    // These two actions depend on whether the module offers the right, not on whether this user
    // holds it.
    Act(form, "ActInput")->setVisible(Offered(proxy, ctx.defModule, QStringLiteral(u"导入")));
    Act(form, "ActKMInput")->setVisible(Offered(proxy, ctx.defModule, QStringLiteral(u"文本导入")));
    // Output copies Input's visibility, so it must be set after Input. ApplyModuleCommands can
    // still show Output later, for OnInputEdit.
    Act(form, "ActOutput")->setVisible(Act(form, "ActInput")->isVisible());

    // A bill with rows is edited in place; a new one gets its row now.
    if (form.Cds1().isEmpty())
        form.Cds1().append();
    else
        form.Cds1().edit();
    // This is true only when the header was empty and append put it into Insert state; editing
    // existing rows leaves it false.
    ctx.inserting = form.Cds1().state() == vk::DataSetState::Insert;
}

// Each command is found by substring anywhere in the script. The Input and Output actions this
// reads or changes must already have been set by BuildBillActions.
void ApplyModuleCommands(BillBuildContext &ctx, const QString &script)
{
    BillForm &form = ctx.form;
    auto at = [&](const char *name) { return script.indexOf(QString::fromUtf8(name)); };
    if (at("SumtoBill(") >= 0 || at("TMtoBill(") >= 0)
        Act(form, "ActSumtoBill")->setVisible(true);
    if (at("MrpToBill(") >= 0) {
        Act(form, "ActMRP2")->setVisible(true);
        // The tooltip carries the whole script, not just the MrpToBill command.
        Act(form, "ActMRP2")->setToolTip(script);
    }
    if (const qsizetype n = at("SetIsNotDeleteGrid("); n >= 0)
        form.Built().FNoDeleteGrids = ScriptArgument(script, n, 19) + QLatin1Char('/');
    if (at("OnCtrlF9(") >= 0)
        form.Built().FCtrlF9Script = script;
    if (const qsizetype n = at("OnCopyQuestion("); n >= 0) {
        // At most 1000 characters are taken from the name on. If a ");" lies within them, the text
        // is cut just after it, keeping the ");".
        QString text = script.mid(n, 1000);
        if (const qsizetype close = text.indexOf(QStringLiteral(");")); close >= 0)
            text.truncate(close + 2);
        form.Built().FCopyQuestion = text;
    }
    if (const qsizetype n = at("OtherExecute("); n >= 0) {
        QAction *other = Act(form, "ActEOther");
        // The special-modify menu is built only when the user holds that right; otherwise the
        // action stays hidden and gets no menu.
        other->setVisible(Right(*ctx.proxy, ctx.defModule, QStringLiteral(u"特别修改")));
        if (other->isVisible())
            SpecialModifyMenu(form, script, n);
    }
    if (const qsizetype n = at("InportFormAllTxt("); n >= 0)
        Act(form, "ActKMInput")->setToolTip(UpToFirstClose(script, n));
    // "自动填充" runs its hint's commands in turn (panels then parameters, spreading then
    // scripts): the hint runs from the first command through the ");" closing the last.
    qsizetype fillFrom = -1, fillTo = -1;
    // The tooltip widens with each command found. For example, OnAutoCut( at 10 closing at 30 and
    // OnAutoFill( at 50 closing at 70 give fillFrom 10 and fillTo 72, so the tooltip is
    // script.mid(10, 62).
    for (const char *name : {"OnReComput(", "OnAutoCut(", "OnAutoPCBKL(", "OnAutoFill("}) {
        const qsizetype n = at(name);
        if (n < 0)
            continue;
        Act(form, "ActAutoFill")->setVisible(true);
        // The ");" is searched from the command on; if none follows, the span runs to the end of
        // the script.
        const qsizetype close = script.indexOf(QStringLiteral(");"), n);
        fillFrom = fillFrom < 0 ? n : std::min(fillFrom, n);
        fillTo = std::max(fillTo, close < 0 ? script.size() : close + 2);
        Act(form, "ActAutoFill")->setToolTip(script.mid(fillFrom, fillTo - fillFrom));
        if (qstrcmp(name, "OnAutoFill(") == 0)
            form.SetTabVisible(QStringLiteral("TabParams"), true);
    }
    if (at("OnAutoReSetting(") >= 0) {
        Act(form, "ActAutoReSetting")->setVisible(true);
        Act(form, "ActAutoReSetting")->setToolTip(CommandText(script, QStringLiteral("OnAutoReSetting(")));
    }
    if (at("OnAutoSu(") >= 0) {
        Act(form, "ActAutoSu")->setVisible(true);
        Act(form, "ActAutoSu")->setToolTip(CommandText(script, QStringLiteral("OnAutoSu(")));
    }
    // The Input tooltip is replaced only if BuildBillActions already made the action visible.
    if (at("OnInputDel(") >= 0 && Act(form, "ActInput")->isVisible())
        Act(form, "ActInput")->setToolTip(CommandText(script, QStringLiteral("OnInputDel(")));
    if (at("OnInputEdit(") >= 0) {
        QAction *inputEdit = Act(form, "ActInputEdit");
        inputEdit->setVisible(true);
        Act(form, "ActOutput")->setVisible(true);
        inputEdit->setToolTip(CommandText(script, QStringLiteral("OnInputEdit(")));
        // InputEditSwitch reads the tooltip just assigned, so setToolTip must come first.
        InputEditSwitch(form, inputEdit->toolTip());
    }
}

void BuildBillChangeActions(BillBuildContext &ctx)
{
    // The module number goes in as a quoted value, unlike the definition texts.
    const vk::Variant offered = ctx.proxy->GetVarDB(
        DBNAME,
        QStringLiteral("SELECT sysright.sysright_name_s FROM module INNER JOIN modright ON module.module_Newid = "
                       "modright.module_Newid INNER JOIN sysright ON modright.modright_rightid_n = "
                       "sysright.sysright_id_n WHERE     (sysright.sysright_name_s = N'变更') AND "
                       "(module.module_id_s = ") +
            QuotedSql(ctx.defModule) + QLatin1Char(')'));
    // When the module does not list the change right, the three change actions keep whatever
    // visibility they already had.
    if (offered.isNullOrUnassigned())
        return;
    BillForm &form = ctx.form;
    // The module offers the change operation, so the three actions together follow the user's own
    // right to it.
    const bool may = Right(*ctx.proxy, ctx.defModule, QStringLiteral(u"变更"));
    Act(form, "ActBEdit")->setVisible(may);
    Act(form, "ActBVersion")->setVisible(may);
    Act(form, "ActBBack")->setVisible(may);
}
