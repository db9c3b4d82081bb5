// What the bill window asks of the windows above it: F7's pick of a record from a module's
// list, Ctrl+F9's copy of a basic record in the record-edit window, and the opening of a
// related document through the main window. The program registers them at start, before a
// window opens (InstallModuleWindows); without them the window picks, copies and opens nothing.
#pragma once

#include "dataset/Variant.h"

#include <QString>

#include <functional>

class IKQW;
class QWidget;
namespace vk {
class DataSet;
}

struct BillWindowHooks {
    // (proxy, module, key fields, value) to the picked or copied key, Null when nothing was.
    using ModuleCall =
        std::function<vk::Variant(IKQW &proxy, const QString &module, const QString &fields, const QString &value)>;
    ModuleCall pickFromModuleList;
    ModuleCall copyBasicRecord;
    // Opens the document of a related-documents row for the bill's window.
    std::function<void(QWidget *bill, const vk::DataSet &row)> openRelatedDocument;
};

void SetBillWindowHooks(BillWindowHooks hooks);
const BillWindowHooks &BillHooks();
