// The accessible parts of a view that have no object of their own (cells, titles), made once
// each and kept by a key the view gives them; Qt owns them once registered, so they are let go of
// through Qt when the view's interface goes or its parts are forgotten.
#pragma once

#include <QAccessible>
#include <QHash>

namespace vk {

class AccessibleParts {
public:
    AccessibleParts() = default;
    AccessibleParts(const AccessibleParts &) = delete;
    AccessibleParts &operator=(const AccessibleParts &) = delete;
    ~AccessibleParts() { forget(); }

    // The part known by key, made by make() the first time.
    template <typename Make>
    QAccessibleInterface *get(quint64 key, Make make)
    {
        if (const auto id = ids_.value(key))
            if (QAccessibleInterface *iface = QAccessible::accessibleInterface(id))
                return iface;
        QAccessibleInterface *iface = make();
        ids_.insert(key, QAccessible::registerAccessibleInterface(iface));
        return iface;
    }
    void forget()
    {
        for (const QAccessible::Id id : std::as_const(ids_))
            if (QAccessible::accessibleInterface(id))
                QAccessible::deleteAccessibleInterface(id);
        ids_.clear();
    }

private:
    QHash<quint64, QAccessible::Id> ids_;
};

} // namespace vk
