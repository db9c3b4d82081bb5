// The process-wide registry of form classes by name. A package registers its
// forms when it is loaded and removes them when it is unloaded; the client
// creates a form by the class name alone, without linking the package. It sits
// in Sarnet so the client and every package see the same registry.
#pragma once

#include "print/UnitPub.h"

#include <QString>

class QDialog;
class QWidget;

// Makes a form owned by owner. May throw std::exception when the form cannot
// be made (its data or template cannot be read).
using FormClassFactory = QDialog *(*)(QWidget *owner);

SARNET_API void RegisterFormClass(const QString &className, FormClassFactory factory);
// Removes the class only when it is still registered with this factory.
SARNET_API void UnRegisterFormClass(const QString &className, FormClassFactory factory);
// nullptr when no package registered the name.
SARNET_API FormClassFactory FindFormClass(const QString &className);
