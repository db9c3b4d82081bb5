// The custom operations of a module list: what an operation code the
// executors do not know does is written in the module's MRPSQL text as
// "{code:(RUNSQL:…,WhereFields:a/b,SendMessage:True,MessageModuleid:…,MessageVKI:…);}":
// one statement on the company database with values of the current row, and
// optionally a notice that tells the other desktops to refresh a module.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QAction;
class TFChild;
class IKQW;
class TVKTCPClient;

namespace vk {
class DataSet;
}

struct CustomAction {
    QString statement; // RUNSQL with "//" as ","
    QStringList whereFields;
    bool sendMessage = false;
    QString messageModule;
    QString messageVKI;
};

// The entry of code in the MRPSQL text; none when the text has no "{code:(".
std::optional<CustomAction> FindCustomAction(const QString &mrpsql, int code);

// The statement with each ":" + name of names replaced by the current row's
// value of that column: bare for plain numbers of Integer, Word and Float
// columns, NULL for a null value, else quoted; inside a literal the statement
// quotes, the value's quotes doubled. One pass over the statement, the longest name
// first where several match, so an inserted value is never read again.
// Throws std::runtime_error naming a column the rows do not have.
QString SubstituteRowValues(const QString &statement, const QStringList &names, const vk::DataSet &rows);

// Runs the list's custom operation after the executor's frame (busy mark,
// right, wait display) and ends the run.
void RunCustomAction(TFChild &list, IKQW &proxy, QAction &action);

// Where the list's notices go: its main window's transport, else the program's.
TVKTCPClient *ListNoticeTcp(TFChild &list);
