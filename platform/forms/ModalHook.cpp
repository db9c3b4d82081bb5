// The replaceable modal hook and the modal run of forms.
#include "forms/ModalHook.h"

#include "forms/Form.h"
#include "forms/PaintHold.h"

#include <QDialog>
#include <mutex>
#include <utility>
#include <vector>

namespace vk {
namespace {
std::mutex hookMutex;
ModalHook &baseHook()
{
    static ModalHook hook;
    return hook;
}
std::vector<std::pair<unsigned long, ModalHook>> &scopedHooks()
{
    static std::vector<std::pair<unsigned long, ModalHook>> hooks;
    return hooks;
}
unsigned long nextScopedId = 0;

// The hook that answers now; call with the mutex held.
ModalHook currentHook()
{
    auto &scoped = scopedHooks();
    return scoped.empty() ? baseHook() : scoped.back().second;
}
} // namespace

ModalHook setModalHook(ModalHook hook)
{
    std::lock_guard lock(hookMutex);
    ModalHook old = std::move(baseHook());
    baseHook() = std::move(hook);
    return old;
}

ScopedModalHook::ScopedModalHook(ModalHook hook)
{
    std::lock_guard lock(hookMutex);
    id_ = ++nextScopedId;
    scopedHooks().emplace_back(id_, std::move(hook));
}

ScopedModalHook::~ScopedModalHook()
{
    std::lock_guard lock(hookMutex);
    auto &scoped = scopedHooks();
    std::erase_if(scoped, [this](const auto &entry) { return entry.first == id_; });
}

bool hasModalHook()
{
    std::lock_guard lock(hookMutex);
    return static_cast<bool>(currentHook());
}

std::optional<ModalResult> askModalHook(ModalRequest &request)
{
    ModalHook hook;
    {
        // A copy, so a hook may itself show boxes (nested requests) or replace the hook.
        std::lock_guard lock(hookMutex);
        hook = currentHook();
    }
    if (!hook)
        return std::nullopt;
    return hook(request);
}

ModalResult execModal(QDialog *form)
{
    if (auto *f = qobject_cast<Form *>(form))
        return f->showModal();
    ModalRequest request;
    request.form = form;
    if (auto answer = askModalHook(request)) {
        if (form->isVisible())
            form->hide();
        return *answer;
    }
    const PaintRelease release;
    const int result = form->exec();
    // A dialog closed by its frame or by Escape reports 0 (rejected): that is a Cancel.
    return result == 0 ? ModalResult::Cancel : static_cast<ModalResult>(result);
}

} // namespace vk
