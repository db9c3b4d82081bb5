// Case-insensitive control lookup and window ordering.
#include "forms/Controls.h"

#include <QWidget>
#include <stdexcept>

namespace vk {

QObject *findControl(const QObject *window, const QString &name) {
  if (!window || name.isEmpty())
    return nullptr;
  const auto children = window->findChildren<QObject *>();
  for (QObject *child : children)
    if (child->objectName().compare(name, Qt::CaseInsensitive) == 0)
      return child;
  return nullptr;
}

void nameControl(QObject *window, QObject *control, const QString &name) {
  QObject *other = findControl(window, name);
  if (other && other != control)
    throw std::invalid_argument("a control of this window is already named " + name.toStdString());
  control->setObjectName(name);
}

void bringToFront(QWidget *window) {
  if (!window)
    return;
  if (window->isMinimized())
    window->showNormal();
  window->raise();
  window->activateWindow();
}

} // namespace vk
