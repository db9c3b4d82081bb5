// The commands of header editor scripts: checks that refuse a duplicate or disabled
// value, lookups and server values written into header fields, code proposals, and
// the switches and reloads of lookup lists, query datasets and the parameter page.
#pragma once

#include "windowparts/FieldScript.h"

#include "grid/UpdateData.h"

#include <QRecursiveMutex>

#include <mutex>

class QWidget;
class TFBILL;

// One run of a header editor's script.
struct HeaderRun {
    TFBILL &bill;
    QWidget &editor; // the sender: text editor, combo box, lookup combo or tree
    fieldscript::Handler handler;
    vk::UpdateData &data;
    std::unique_lock<QRecursiveMutex> *lock = nullptr; // the handler's data lock, released around fired columns
};

// Runs one command of a header handler; Stop (a refusal) ends the script.
fieldscript::Step RunHeaderCommand(HeaderRun &run, const fieldscript::ScriptCall &call);
