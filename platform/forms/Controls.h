// Run-time controls found again by name, per window, ignoring case; and the
// window-order helpers the forms use.
#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace vk {

// The object named so (ignoring case) among the window's descendants, or null.
QObject *findControl(const QObject *window, const QString &name);

template <class T> T *findControl(const QObject *window, const QString &name) {
  return qobject_cast<T *>(findControl(window, name));
}

// Names a control of the window. A name is one object per window: naming a
// second object so throws std::invalid_argument.
void nameControl(QObject *window, QObject *control, const QString &name);

// Puts a window in front of the others and gives it the input focus.
void bringToFront(QWidget *window);

} // namespace vk
