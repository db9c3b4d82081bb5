// The bill window's hooks into the module lists and the main window (bills/BillWindowHooks.h).
#include "bills/BillWindowHooks.h"
#include "modules/BasicRecordCopy.h"
#include "modules/ChildForm.h"
#include "modules/ModulePick.h"

#include "shell/UMain.h"

#include <QApplication>

namespace {

// The main window the bill belongs to: an ancestor, else the program's own.
TFMain *MainWindowOf(QWidget *bill)
{
    for (QWidget *w = bill; w; w = w->parentWidget())
        if (auto *main = qobject_cast<TFMain *>(w))
            return main;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *main = qobject_cast<TFMain *>(w))
            return main;
    return nullptr;
}

} // namespace

void InstallBillWindowHooks()
{
    BillWindowHooks hooks;
    hooks.pickFromModuleList = [](IKQW &proxy, const QString &module, const QString &fields, const QString &value) {
        return PickFromModuleList(proxy, module, fields, value);
    };
    hooks.copyBasicRecord = [](IKQW &proxy, const QString &module, const QString &fields, const QString &value) {
        return CopyBasicRecord(proxy, module, fields, value);
    };
    hooks.openRelatedDocument = [](QWidget *bill, const vk::DataSet &row) {
        if (TFMain *main = MainWindowOf(bill))
            main->DBGridEh1DblClick(row);
    };
    SetBillWindowHooks(std::move(hooks));
}
