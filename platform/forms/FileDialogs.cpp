// File dialogs behind a replaceable hook (see FileDialogs.h).
#include "forms/FileDialogs.h"

#include "forms/PaintHold.h"

#include <QFileDialog>
#include <QStringList>

#include <mutex>

namespace vk {

namespace {
std::mutex dialogHookMutex;
FileDialogHook &hook()
{
    static FileDialogHook h;
    return h;
}

QString ask(QWidget *parent, const FileDialogRequest &request)
{
    FileDialogHook h;
    {
        std::lock_guard lock(dialogHookMutex);
        h = hook();
    }
    if (h)
        if (std::optional<QString> answer = h(request))
            return *answer;
    const QString filter = toQtFileFilter(request.filter);
    const PaintRelease release;
    return request.kind == FileDialogRequest::Kind::Open
               ? QFileDialog::getOpenFileName(parent, request.caption, request.directory, filter)
               : QFileDialog::getSaveFileName(parent, request.caption, request.directory, filter);
}
} // namespace

FileDialogHook setFileDialogHook(FileDialogHook h)
{
    std::lock_guard lock(dialogHookMutex);
    FileDialogHook old = std::move(hook());
    hook() = std::move(h);
    return old;
}

ScopedFileDialogHook::ScopedFileDialogHook(FileDialogHook h)
    : previous_(setFileDialogHook(std::move(h)))
{}

ScopedFileDialogHook::~ScopedFileDialogHook()
{
    setFileDialogHook(std::move(previous_));
}

QString getOpenFileName(QWidget *parent, const QString &caption, const QString &directory, const QString &filter)
{
    return ask(parent, {FileDialogRequest::Kind::Open, caption, directory, filter});
}

QString getSaveFileName(QWidget *parent, const QString &caption, const QString &directory, const QString &filter)
{
    return ask(parent, {FileDialogRequest::Kind::Save, caption, directory, filter});
}

QString toQtFileFilter(const QString &filter)
{
    if (filter.isEmpty() || filter.contains(u'(') || !filter.contains(u'|'))
        return filter;
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        out.append(parts[i] + QStringLiteral(" (") + patterns + u')');
    }
    return out.join(QStringLiteral(";;"));
}

} // namespace vk
