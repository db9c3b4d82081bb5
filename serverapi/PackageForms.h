// What a data-interface package exports: one C entry point that registers the
// package's form classes by name. The client looks a class up by the name its
// module row gives, creates the form with the application's main window as
// owner and shows it modally. Packages reach the server only through the
// hand-over global IVK.
#pragma once

class QDialog;
class QWidget;

// Creates one form of a registered class.
using PackageFormFactory = QDialog *(*)(QWidget *owner);

// Filled by the package's entry point.
class IPackageRegistry {
public:
    virtual void RegisterClass(const char *className, PackageFormFactory create) = 0;

protected:
    ~IPackageRegistry() = default;
};

// The entry point's name and type; a package defines
//   extern "C" ZELVO_PACKAGE_EXPORT void RegisterPackageForms(IPackageRegistry &registry)
using RegisterPackageFormsFn = void (*)(IPackageRegistry &registry);
inline constexpr const char PackageEntryPoint[] = "RegisterPackageForms";

#define ZELVO_PACKAGE_EXPORT __attribute__((visibility("default")))
