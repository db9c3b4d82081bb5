// Turns a module's definition rows into the list window's columns and its
// list query: the select list, the lookup joins and the FROM text. Names come
// from the definition only; nothing typed by a user reaches this text.
#pragma once

#include "dataset/Packet.h"

#include <QString>
#include <QStringList>
#include <vector>

struct ListColumn {
    QString fieldName;
    QString title;
    int width = 0;
    QString displayFormat;
    QStringList keyList, pickList;
    bool sumFooter = false;
    bool mayShow = true; // false for price columns without the price right
    QString clickScript;
};

// The tree beside the list: the rows of a tree-lookup field's lookup module,
// a node click filtering the list by that field.
struct ListTree {
    int lookupId = 0;     // FID of the lookup module; 0: no tree
    QString field;        // the list field the tree filters
    QString keyField;     // key of the tree rows
    QString listField;    // shown column of the tree rows
    QString displayField; // the display format's field
    QString parentFields; // the parent key column(s), ";"-separated
};

struct ListQueryParts {
    std::vector<ListColumn> columns;
    QString select; // "Select TOP 20000 ... From ... joins"
    QString order;
    bool hasFooter = false;
    ListTree tree;    // of the last tree-lookup field that added a join
    QString function; // the class's function, e.g. "流程单"
};

// Every list query is bounded: no list holds more rows.
inline constexpr int ListRowLimit = 20000;

// The definition rows as the list builder reads them (module number quoted).
QString ListDefinitionSql(const QString &moduleNumber);

// The list modes: the module list, the picks of source rows for a bill and
// for a red bill, and the pick of one record.
enum class ListMode { List = 0, SourceRows = 1, RedSourceRows = 2, OneRecord = 5 };

// Builds the list of a basic-data or standard-bill module. sysDb is the
// system database that lookups of the system tables (ids 1..99) live in;
// fontRatio scales the defined widths (100: as defined). A picker (any mode
// but List) also selects the key field behind each lookup. The source-row
// picks list the fields marked for them, over their own FROM and ORDER texts,
// each row with a fresh "Newid"; sourceWhere (the caller's, beginning
// " where ") ends their select part.
ListQueryParts BuildListQuery(const vk::Packet &definition, const QString &sysDb, bool priceRight, int fontRatio = 100,
                              ListMode mode = ListMode::List, const QString &sourceWhere = QString());
