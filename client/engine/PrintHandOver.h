// The print hand-over: names and fetches the report template, reads the
// report's data text, opens its statements on the server into the hand-over
// globals, shows the preview of the Lumeno package modally, then records the
// prints and uploads a template changed in the preview. The bill window's print
// action and the list windows' print operations go this one road.
#pragma once

#include "serverapi/IKQW.h"

#include <QPointer>
#include <QString>

#include <functional>

namespace vk {
class DataSet;
}

// What the window hands to a print.
struct PrintRequest {
    QString moduleId;                    // the module number
    QString actionCaption;               // the report name is the text before "(&"
    QString billTitle;                   // the company row's BillName
    const vk::DataSet *header = nullptr; // the bill's header (or the list's row): key fields, FBillNo
    bool emptyKeyCondition = false;      // a basic-data list prints its report with no key condition
    QString serverAddress;               // the proxy's address; the file calls use its host part
    QPointer<QObject> owner;             // the window holding the header; the print stops once it goes
    std::function<void()> beforePreview; // the data are read: the preview package loads next
};

// The window's busy mark and data lock, held from the start of a print to its end.
class PrintWindowGuard {
public:
    virtual bool TryBeginBusy() = 0; // true when the window is busy already
    virtual void EndBusy() = 0;
    virtual void Lock() = 0;
    virtual void UnLock() = 0;

protected:
    ~PrintWindowGuard() = default;
};

enum class PrintOutcome {
    Refused, // a busy window, a module that is no standard bill, no row: nothing to say
    Failed,  // a message said what failed
    Shown,   // the preview was shown
};

// The print of the report named by the action. window may be null (no busy mark or lock).
PrintOutcome ActPrintExecute(IKQW &proxy, const PrintRequest &request, PrintWindowGuard *window = nullptr);

// " and F=value" for each key field of the module, without the first " and":
// strings quoted (inner quotes doubled), other kinds bare. Raises when the
// header lacks a key field.
QString BuildKeyCondition(IKQW &proxy, const QString &moduleId, const vk::DataSet &header);

// Where templates are kept: the program folder, or the user's own folder when
// the program folder cannot be written.
QString PrintFolder();

// The steps the list windows' prints share.
// The template in place and as new as the server's copy; false (after a message) when it
// is missing and cannot be downloaded.
bool FetchReportTemplate(IKQW &proxy, const QString &localFile, const QString &serverName, const QString &pathName);
// What a caller does at the preview's stages (any may be empty).
struct PreviewSteps {
    std::function<void()> found;   // the package is loaded and "TFprint" registered
    std::function<void()> created; // the form is made, not yet shown
    std::function<void()> showing; // the form is about to be shown modally
};
// Loads the package, creates "TFprint" and shows it modally; documentName is the printer
// job's name (SaveExcelFile, emptied afterwards). False (after a message) when the preview
// could not be shown. Raises what the preview's creation raises.
bool ShowPrintPreview(const QString &documentName, const PreviewSteps &steps = {});
// Uploads the template when the preview changed it and the server holds nothing newer.
void UploadChangedTemplate(IKQW &proxy, const QString &localFile, const QString &serverName, const QString &pathName);
