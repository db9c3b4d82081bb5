// The package's registration: loading Lumeno makes "TFprint" known to the
// client by name, unloading it removes the class again.
#include "print/FormClasses.h"
#include "print/lumeno/Uprint.h"

namespace {
QDialog *createFprint(QWidget *owner)
{
    return new TFprint(owner);
}

struct Registration {
    Registration() { RegisterFormClass(QStringLiteral("TFprint"), &createFprint); }
    ~Registration() { UnRegisterFormClass(QStringLiteral("TFprint"), &createFprint); }
} registration;
} // namespace
