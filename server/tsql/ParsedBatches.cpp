// The trees of the batches a client repeats, by text and by shape (BatchShape.h).
#include "tsql/BatchShape.h"
#include "tsql/Decimal.h"
#include "tsql/Engine.h"
#include "tsql/Parser.h"
#include "tsql/Translator.h"

namespace appserver::tsql {

namespace {

// Enough for the texts and shapes a client repeats; a full cache starts over.
constexpr size_t kKeptTrees = 200;
constexpr qsizetype kKeptText = 8192;

template <class Map, class Kept>
void keepTree(Map &cache, const QString &key, const Kept &kept)
{
    if (key.size() > kKeptText)
        return;
    if (cache.size() > kKeptTrees)
        cache.clear();
    cache.emplace(key, kept);
}

// A lifted value's type at the end of its shape's key: a mark and the type's fields, one
// character each (the size two), the same length for every type. The text before the first
// mark has none of its own (shapeBatch), so different types give different keys.
constexpr qsizetype kTypeMarkSize = 7;

void appendTypeMark(QString &key, const SqlType &t)
{
    const auto size = quint32(t.size);
    const QChar mark[kTypeMarkSize] = {QChar(2),
                                       QChar(char16_t(t.kind)),
                                       QChar(char16_t(t.fixed ? 1 : 0)),
                                       QChar(char16_t(size & 0xFFFF)),
                                       QChar(char16_t(size >> 16)),
                                       QChar(char16_t(t.precision)),
                                       QChar(char16_t(t.scale))};
    key.append(mark, kTypeMarkSize);
}

// A lifted literal as the variable that stands for it: the literal's own type and value (exact
// numbers in their stored form, as variables hold them). False when the literal is not valid,
// so that the batch fails as written.
bool liftedVariable(Engine &e, const Expr &literal, Variable *out)
{
    try {
        Translator tr(e);
        const TExpr x = tr.expr(literal, Scope());
        out->type = x.type;
        if (literal.kind == EK::Str)
            out->value = Value(literal.text);
        else if (x.type.kind == FieldKind::Integer)
            out->value = Value(qint64(x.literal));
        else
            out->value = encodeScaled(x.literal, x.type);
        return true;
    } catch (const EngineError &) {
        return false;
    }
}

} // namespace

bool Engine::parsedBatch(const QString &text, std::vector<StmtP> *stmts, std::vector<LiftedValue> *lifted,
                         const std::vector<LiftedValue> **keptLifted, ParseError *error)
{
    lifted->clear();
    *keptLifted = nullptr;
    const HashedText hashed(text); // looked up in both tables
    auto cached = parsedCache.find(hashed);
    if (cached != parsedCache.end()) {
        *stmts = cached->second;
        return true;
    }
    if (liftLiterals) {
        auto seen = liftedTexts.find(hashed);
        if (seen != liftedTexts.end()) {
            *stmts = seen->second.stmts;
            *keptLifted = &seen->second.lifted;
            return true;
        }
    }
    BatchShape shape;
    if (liftLiterals && shapeBatch(text, &shape)) {
        QString key = std::move(shape.key);
        key.reserve(key.size() + qsizetype(shape.literals.size()) * kTypeMarkSize);
        bool valid = true;
        for (size_t i = 0; i < shape.literals.size() && valid; ++i) {
            Variable v;
            valid = liftedVariable(*this, shape.literals[i], &v);
            // Two values of one shape share a translation only when their types are the same.
            appendTypeMark(key, v.type);
            lifted->emplace_back(liftedName(i), std::move(v));
        }
        if (valid) {
            auto kept = shapedCache.find(key);
            if (kept != shapedCache.end()) {
                *stmts = kept->second;
                keepTree(liftedTexts, text, LiftedBatch{*stmts, *lifted});
                return true;
            }
            try {
                Parser p(text, std::move(shape.tokens));
                *stmts = p.batch();
                keepTree(shapedCache, key, *stmts);
                keepTree(liftedTexts, text, LiftedBatch{*stmts, *lifted});
                return true;
            } catch (const ParseError &) {
                // Parsed as written below, for the error's own words.
            }
        }
        lifted->clear();
    }
    if (!parseBatch(text, stmts, error))
        return false;
    keepTree(parsedCache, text, *stmts);
    return true;
}

} // namespace appserver::tsql
