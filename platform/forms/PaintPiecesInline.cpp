// Qt's raster painting splits a fill, a line or an image conversion that spans more than 96 rows
// into pieces, starts each on the global thread pool and waits for them at once. For the frames,
// grooves and lines of a window that is a thread wake per piece (tens of microseconds, far more
// on a loaded machine) for a few microseconds of filling. This definition of the pool's start
// takes the place of Qt's for every executable that links the forms: a piece that Qt's GUI
// library starts from the GUI thread runs right there, one after another, giving the same
// pixels; every other start goes on to Qt's own.
#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <dlfcn.h>

#include <functional>
#include <utility>

// Named to the linker by the forms library, so that this file is linked into every executable.
extern "C" {
extern const int vkPaintPiecesInline;
const int vkPaintPiecesInline = 1;
}

namespace {

using StartFunction = void (*)(QThreadPool *, std::function<void()>, int);

constexpr const char *startName = "_ZN11QThreadPool5startESt8functionIFvvEEi";

StartFunction qtStart()
{
    static const StartFunction next = [] {
        void *found = dlvsym(RTLD_NEXT, startName, "Qt_6");
        if (!found)
            found = dlsym(RTLD_NEXT, startName);
        return reinterpret_cast<StartFunction>(found);
    }();
    return next;
}

// The base of the GUI library: the only library whose pool starts are known to be waited for at once.
const void *guiLibraryBase()
{
    static const void *base = []() -> const void * {
        void *inGui = dlsym(RTLD_DEFAULT, "_ZN15QGuiApplication4execEv");
        Dl_info info{};
        return inGui && dladdr(inGui, &info) ? info.dli_fbase : nullptr;
    }();
    return base;
}

bool startedByGuiLibrary(const void *caller)
{
    const void *gui = guiLibraryBase();
    Dl_info info{};
    return gui && dladdr(caller, &info) && info.dli_fbase == gui;
}

bool onGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

void QThreadPool::start(std::function<void()> functionToRun, int priority)
{
    if (onGuiThread() && startedByGuiLibrary(__builtin_return_address(0))) {
        functionToRun();
        return;
    }
    if (const StartFunction next = qtStart()) {
        next(this, std::move(functionToRun), priority);
        return;
    }
    // Qt's own start not found: running here is still correct, only not in parallel.
    functionToRun();
}
