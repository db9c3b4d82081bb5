// The registry's storage: one table for the process, used on the main thread
// only (packages are loaded and forms made there).
#include "print/FormClasses.h"

#include <QHash>

namespace {
QHash<QString, FormClassFactory> &classes()
{
    static QHash<QString, FormClassFactory> table;
    return table;
}
} // namespace

void RegisterFormClass(const QString &className, FormClassFactory factory)
{
    classes().insert(className, factory);
}

void UnRegisterFormClass(const QString &className, FormClassFactory factory)
{
    auto it = classes().find(className);
    if (it != classes().end() && it.value() == factory)
        classes().erase(it);
}

FormClassFactory FindFormClass(const QString &className)
{
    return classes().value(className, nullptr);
}
