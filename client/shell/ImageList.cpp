// Image indexes to theme icons, with the program's own pictures as fallback.
#include "shell/ImageList.h"

#include <QHash>

namespace {

struct Picture {
    const char *theme;
    const char *fallback;
};

// Built once, on the first call, as a function-local static, so every lookup shares one table.
// Indexes that are not listed here have no picture.
const QHash<int, Picture> &pictures()
{
    static const QHash<int, Picture> table{
        {0, {"folder", ":/shell/icons/folder.png"}},
        {1, {"application-exit", ":/shell/icons/exit.png"}},
        {2, {"edit-find", ":/shell/icons/query.png"}},
        {15, {"text-x-generic", ":/shell/icons/item.png"}},
        {16, {"system-users", ":/shell/icons/users.png"}},
        {18, {"preferences-desktop-font", ":/shell/icons/font.png"}},
        {25, {"mail-read", ":/shell/icons/job0.png"}},
        {26, {"mail-unread", ":/shell/icons/job1.png"}},
        {27, {"mail-message-new", ":/shell/icons/job2.png"}},
    };
    return table;
}

} // namespace

// An unknown index gives a null icon. A known one gives the theme icon of that name, with the
// bundled resource picture when the theme lacks it. For example, 16 asks the theme for
// system-users and falls back to users.png.
QIcon ImageIcon(int index)
{
    const auto it = pictures().constFind(index);
    if (it == pictures().cend())
        return {};
    return QIcon::fromTheme(QString::fromLatin1(it->theme), QIcon(QString::fromLatin1(it->fallback)));
}

QIcon ProgramIcon()
{
    return QIcon(QStringLiteral(":/shell/icons/program.png"));
}
