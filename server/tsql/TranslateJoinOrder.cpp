// FROM chains written with the lookups first: "A JOIN B ON … LEFT JOIN C ON (A and C only)" is
// emitted as "A LEFT JOIN C ON … JOIN B ON …". The two give the same rows, but SQLite never
// moves a LEFT JOIN's table ahead of the tables written before it, so in the first form it
// looks C up once per row of B (every line of a bill), in the second once per row of A (every
// header). Names resolve as before: the sources are translated in their written order.
#include "tsql/Translator.h"

#include <optional>
#include <set>

namespace appserver::tsql {

namespace {

// The names a source answers to as a qualifier.
QStringList qualifiersOf(const TableRef &r)
{
    QStringList names;
    if (!r.alias.isEmpty())
        names << r.alias;
    if ((r.kind == TableRef::Named || r.kind == TableRef::Function) && !r.name.name.isEmpty())
        names << r.name.name;
    return names;
}

// The chain's sources (0 = the first, i + 1 = the right side of join i) the expression names.
// Empty when that is not known for sure: an unqualified or unknown qualifier, or a subquery.
std::optional<std::set<size_t>> sourcesOf(const Expr &e, const std::vector<QStringList> &names)
{
    std::set<size_t> out;
    bool known = true;
    const auto visit = [&](const auto &self, const Expr *x) -> void {
        if (!x || !known)
            return;
        if (x->sub || x->kind == EK::Star) {
            known = false;
            return;
        }
        if (x->kind == EK::Column) {
            if (x->parts.size() < 2) {
                known = false;
                return;
            }
            const QString &qualifier = x->parts[x->parts.size() - 2];
            std::optional<size_t> found;
            for (size_t i = 0; i < names.size(); ++i) {
                for (const QString &n : names[i]) {
                    if (n.compare(qualifier, Qt::CaseInsensitive) != 0)
                        continue;
                    if (found && *found != i) {
                        known = false;
                        return;
                    }
                    found = i;
                }
            }
            if (!found) {
                known = false;
                return;
            }
            out.insert(*found);
            return;
        }
        for (const ExprP &a : x->args)
            self(self, a.get());
        self(self, x->operand.get());
        for (const auto &[when, then] : x->whens) {
            self(self, when.get());
            self(self, then.get());
        }
        self(self, x->elseExpr.get());
        self(self, x->style.get());
    };
    visit(visit, &e);
    if (!known)
        return std::nullopt;
    return out;
}

} // namespace

bool Translator::lookupsFirst(const TableRef &r, Scope *scope, QString *sql)
{
    // The chain of joins, first source leftmost.
    std::vector<const TableRef *> joins;
    const TableRef *first = &r;
    while (first->kind == TableRef::Join) {
        joins.insert(joins.begin(), first);
        first = first->left.get();
    }
    std::vector<QStringList> names{qualifiersOf(*first)};
    for (const TableRef *j : joins) {
        const bool plain = j->joinType == QLatin1String("INNER") || j->joinType == QLatin1String("LEFT");
        if (!plain || !j->on || j->right->kind == TableRef::Join)
            return false;
        names.push_back(qualifiersOf(*j->right));
    }
    // Each LEFT JOIN goes back past the joins just before it that its condition does not name, as
    // far as it passes an inner join (two LEFT JOINs that do not name each other swap freely).
    std::vector<size_t> order;
    for (size_t i = 0; i < joins.size(); ++i) {
        size_t at = order.size();
        if (joins[i]->joinType == QLatin1String("LEFT")) {
            if (const auto named = sourcesOf(*joins[i]->on, names)) {
                for (size_t k = order.size(); k > 0 && !named->count(order[k - 1] + 1); --k) {
                    if (joins[order[k - 1]]->joinType == QLatin1String("INNER"))
                        at = k - 1;
                }
            }
        }
        order.insert(order.begin() + qsizetype(at), i);
    }
    bool moved = false;
    for (size_t i = 0; i < order.size(); ++i)
        moved |= order[i] != i;
    if (!moved)
        return false;
    // Translated in the written order, so that the scope grows as it always does.
    QString out = tableRef(*first, scope);
    std::vector<QString> parts(joins.size());
    for (size_t i = 0; i < joins.size(); ++i) {
        const QString right = tableRef(*joins[i]->right, scope);
        parts[i] =
            (joins[i]->joinType == QLatin1String("INNER") ? QStringLiteral(" JOIN ") : QStringLiteral(" LEFT JOIN ")) +
            right + QStringLiteral(" ON ") + expr(*joins[i]->on, *scope).sql;
    }
    for (size_t i : order)
        out += parts[i];
    *sql = out;
    return true;
}

} // namespace appserver::tsql
