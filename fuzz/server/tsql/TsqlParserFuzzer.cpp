// libFuzzer target: any text must tokenize and parse into statements or a syntax error, never crash;
// so must its shape (literals lifted into variables), which must mark each lifted literal once and
// parse only where the text as written parses.
#include "tsql/BatchShape.h"
#include "tsql/Parser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 20000)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    std::vector<appserver::tsql::StmtP> stmts;
    appserver::tsql::ParseError err;
    const bool parsed = appserver::tsql::parseBatch(text, &stmts, &err);
    if (!parsed && err.message.isEmpty())
        __builtin_trap();
    appserver::tsql::BatchShape shape;
    if (appserver::tsql::shapeBatch(text, &shape)) {
        if (shape.key.count(QChar(1)) != qsizetype(shape.literals.size()))
            __builtin_trap();
        try {
            appserver::tsql::Parser parser(text, std::move(shape.tokens));
            parser.batch();
            // A text that is no batch as written must not become one by its shape.
            if (!parsed)
                __builtin_trap();
        } catch (const appserver::tsql::ParseError &e) {
            if (e.message.isEmpty())
                __builtin_trap();
        }
    }
    return 0;
}
