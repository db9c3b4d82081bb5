// The accessibility tree under a window, walked down from the window as an assistive tool walks
// it, and the editors a user can reach checked against it: each must be met on the way down,
// known by a caption the window shows (a label's text, a grid column's title), not by its value.
#pragma once

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QTableView>
#include <QTextEdit>
#include <QWidget>

namespace vk::test {

// The name a tool gives an interface: for a combo, whose accessible name on Linux is its value,
// the label it is labelled by.
inline QString AccessibleCaption(QAccessibleInterface *iface)
{
    if (!iface)
        return QString();
    if (iface->role() == QAccessible::ComboBox) {
        const auto labels = iface->relations(QAccessible::Label);
        return labels.isEmpty() ? QString() : labels.front().first->text(QAccessible::Name);
    }
    return iface->text(QAccessible::Name);
}

// Every interface met walking down from the root, by the object behind it (parts without an
// object, such as grid cells and their check boxes, by their interface alone).
struct AccessibleTree {
    QHash<QObject *, QAccessibleInterface *> objects;
    QList<QAccessibleInterface *> parts;

    explicit AccessibleTree(QWidget *root) { walk(QAccessible::queryAccessibleInterface(root), 0); }

private:
    void walk(QAccessibleInterface *iface, int depth)
    {
        if (!iface || depth > 24)
            return;
        if (iface->object())
            objects.insert(iface->object(), iface);
        else
            parts << iface;
        for (int i = 0; i < iface->childCount(); ++i)
            walk(iface->child(i), depth + 1);
    }
};

// A caption with its marks taken off: the required field's "*", a colon, the mnemonic's "&".
inline QString BareCaption(QString text)
{
    text.remove(QLatin1Char('&'));
    text = text.trimmed();
    while (text.endsWith(QLatin1Char('*')) || text.endsWith(QLatin1Char(':')) || text.endsWith(QChar(0xFF1A)))
        text = text.chopped(1).trimmed();
    return text;
}

// The editors a user can reach by Tab or a click: shown, enabled, taking the focus.
inline QList<QWidget *> ReachableEditors(QWidget *window)
{
    QList<QWidget *> out;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        const bool editor = qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) ||
                            qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QPlainTextEdit *>(w) ||
                            qobject_cast<QTextEdit *>(w) || qobject_cast<QCheckBox *>(w);
        // A combo's or a spin box's own line is part of it, not an editor of its own.
        const bool inner =
            qobject_cast<QComboBox *>(w->parentWidget()) || qobject_cast<QAbstractSpinBox *>(w->parentWidget());
        if (editor && !inner && w->isVisibleTo(window) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            out << w;
    }
    return out;
}

// The captions a window shows: its labels' texts, its group boxes' titles, its check boxes' own
// texts and its grids' column titles.
inline QSet<QString> ShownCaptions(QWidget *window)
{
    QSet<QString> out;
    for (QLabel *l : window->findChildren<QLabel *>())
        out << BareCaption(l->text());
    for (QGroupBox *g : window->findChildren<QGroupBox *>())
        out << BareCaption(g->title());
    for (QCheckBox *c : window->findChildren<QCheckBox *>())
        out << BareCaption(c->text());
    for (QTableView *t : window->findChildren<QTableView *>())
        if (t->model())
            for (int c = 0; c < t->model()->columnCount(); ++c)
                out << BareCaption(t->model()->headerData(c, Qt::Horizontal).toString());
    out.remove(QString());
    return out;
}

// What is wrong with the reachable editors of a window, one line each ("" when nothing is):
// an editor the walk down from the window never meets, one without a name, one whose name is not
// a caption the window shows. `count`, when given, is how many editors were checked.
inline QStringList UnnamedEditors(QWidget *window, int *count = nullptr)
{
    const AccessibleTree tree(window);
    const QSet<QString> captions = ShownCaptions(window);
    QStringList wrong;
    const QList<QWidget *> editors = ReachableEditors(window);
    for (QWidget *w : editors) {
        const QString what = QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
        QAccessibleInterface *iface = tree.objects.value(w);
        if (!iface) {
            wrong << what + QStringLiteral(": not in the tree");
            continue;
        }
        const QString name = BareCaption(AccessibleCaption(iface));
        if (name.isEmpty())
            wrong << what + QStringLiteral(": no name");
        else if (!captions.contains(name))
            wrong << what + QStringLiteral(": named \"") + name + QStringLiteral("\", no caption");
    }
    if (count)
        *count = int(editors.size());
    return wrong;
}

} // namespace vk::test
