// Per-report print items of a standard-bill list (see ListPrintMenu.h).
#include "modules/ListPrintMenu.h"

#include "modules/CachedDefinitions.h"
#include "modules/UChild.h"

#include "protocol/SqlQuote.h"
#include "serverapi/IKQW.h"

#include <QAction>
#include <QMenu>
#include <QRegularExpression>
#include <QToolBar>
#include <QToolButton>

namespace {

const QString PrintName = QStringLiteral(u"打印");

QAction *PrintAction(const TFChild &form)
{
    for (QAction *a : form.ToolBar1->actions())
        if (a->toolTip() == PrintName)
            return a;
    return nullptr;
}

} // namespace

void AddListPrintMenu(TFChild &form, IKQW &proxy)
{
    if (form.FModuleClass != QStringLiteral(u"标准单据"))
        return;
    QAction *print = PrintAction(form);
    auto *button = print ? qobject_cast<QToolButton *>(form.ToolBar1->widgetForAction(print)) : nullptr;
    if (!button)
        return;
    // The module's reports change only by publishing: asked once, as its definition is.
    const QStringList reports =
        CachedDefinitionList(proxy,
                             QStringLiteral("Select FName From sysreport where FNumber = ") + QuotedSql(form.FModuleID))
            .split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts);
    if (reports.size() <= 1)
        return;
    auto *menu = new QMenu(button);
    menu->setObjectName(QStringLiteral("PrintMenu"));
    for (const QString &line : reports) {
        const QString name = line.trimmed();
        if (name == PrintName)
            continue;
        // The item's caption names the report; its hint is the right it needs.
        auto *item = new QAction(name, &form);
        item->setToolTip(print->toolTip());
        item->setData(print->data());
        QObject::connect(item, &QAction::triggered, &form, [&form, item] { form.RunOperation(item); });
        menu->addAction(item);
    }
    button->setMenu(menu);
    button->setPopupMode(QToolButton::MenuButtonPopup);
}
