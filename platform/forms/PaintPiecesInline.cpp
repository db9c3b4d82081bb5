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
#include <link.h>

#include <cstdint>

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

// The GUI library's loaded segments, found once: dladdr walks the library's symbol table on
// every call (~15 us for Qt's GUI library), and a tall scroll bar's paint starts tens of pieces.
struct Segments {
    std::uintptr_t begin[8]{};
    std::uintptr_t end[8]{};
    int count = 0;
};

const Segments &guiLibrarySegments()
{
    static const Segments segments = [] {
        Segments found;
        const void *inGui = dlsym(RTLD_DEFAULT, "_ZN15QGuiApplication4execEv");
        if (!inGui)
            return found;
        struct Search {
            std::uintptr_t address;
            Segments *segments;
        } search{reinterpret_cast<std::uintptr_t>(inGui), &found};
        dl_iterate_phdr(
            [](dl_phdr_info *info, std::size_t, void *data) -> int {
                auto *s = static_cast<Search *>(data);
                Segments loads;
                bool holds = false;
                for (int i = 0; i < info->dlpi_phnum; ++i) {
                    const ElfW(Phdr) &h = info->dlpi_phdr[i];
                    if (h.p_type != PT_LOAD || loads.count == 8)
                        continue;
                    const std::uintptr_t begin = info->dlpi_addr + h.p_vaddr;
                    loads.begin[loads.count] = begin;
                    loads.end[loads.count] = begin + h.p_memsz;
                    holds = holds || (s->address >= begin && s->address < begin + h.p_memsz);
                    ++loads.count;
                }
                if (!holds)
                    return 0;
                *s->segments = loads;
                return 1;
            },
            &search);
        return found;
    }();
    return segments;
}

bool startedByGuiLibrary(const void *caller)
{
    const Segments &gui = guiLibrarySegments();
    const auto at = reinterpret_cast<std::uintptr_t>(caller);
    for (int i = 0; i < gui.count; ++i)
        if (at >= gui.begin[i] && at < gui.end[i])
            return true;
    return false;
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
