// The pictures of the main window's image list by index: menu items,
// actions and the module bar name a picture by number. Each index stands for
// an icon of the desktop's icon theme, with a picture of our own when the
// theme has none.
#pragma once

#include <QIcon>

// 0 group, 1 exit, 2 query analysis, 15 module, 16 users, 18 font, 25 to 27
// "My Job" (quiet, then the two steps of its blinking). Other indexes: none.
QIcon ImageIcon(int index);
// The program's own icon, for its windows (in place of the toolkit's).
QIcon ProgramIcon();
