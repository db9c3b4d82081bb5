// The application's module rows turned into the shape of the main menu and
// the module bar: groups and items in the order of their group number, then
// their module number, each item with its module text "number name;class".
#pragma once

#include "dataset/Packet.h"

#include <QString>
#include <vector>

// One menu item; group rows and item rows alike.
struct ModuleMenuNode {
    QString caption;
    QString hint; // items: "number name;class"
    bool isGroup = false;
    bool separator = false; // caption "-"
    int image = -1;         // 0 groups, 2 query analyses, 15 other items (level > 0 only)
    std::vector<ModuleMenuNode> children;
};

struct ModuleBarButton {
    QString caption;
    QString hint;
    int image = 15; // 2 for query analyses
};

struct ModuleBarGroup {
    QString caption;
    std::vector<ModuleBarButton> buttons;
};

struct ModuleLayout {
    std::vector<ModuleMenuNode> menu;         // top-level items
    std::vector<ModuleBarButton> firstHeader; // items before any group: beside "My Job"
    std::vector<ModuleBarGroup> bar;          // headers after the "My Job" header
};

// The module-row query of an application (module numbers of the system
// database, without the administration module). Values are quoted.
QString ModuleRowsSql(const QString &systemDatabase, const QString &appName);

// Builds the layout from the rows of ModuleRowsSql. An item deeper than the
// tree built so far goes under the deepest item there is. Items before the
// first group header get their bar button in the "My Job" header.
ModuleLayout BuildModuleLayout(const vk::Packet &rows);

// "number name;class" and its parts.
QString ModuleText(const QString &number, const QString &name, const QString &cls);
struct ModuleTextParts {
    QString number;
    QString name;
    QString cls;
};
ModuleTextParts SplitModuleText(const QString &text);
