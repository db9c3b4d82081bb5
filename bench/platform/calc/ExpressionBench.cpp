// Parsing and evaluating formulas as the windows write them: field values put into a formula text.
#include "calc/Expression.h"

#include <benchmark/benchmark.h>

#include <QStringList>

namespace {

QStringList formulas(int count)
{
    const char *shapes[] = {"%1*%2", "DROUND(%1*%2*(1-%3%),2)", "IIF(%1>=%2,%1-%2,0)+%3", "(%1+%2)/%3*100",
                            "NEGTOE(%1/%2)+ABS(%3)"};
    QStringList out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        // Not arg(): a shape without %3 would make it warn once per formula.
        out << QString::fromUtf8(shapes[i % 5])
                   .replace(QStringLiteral("%1"), QString::number(i % 997 + 0.25))
                   .replace(QStringLiteral("%2"), QString::number(i % 13 + 1))
                   .replace(QStringLiteral("%3"), QString::number(i % 7 + 3));
    return out;
}

void BM_EvalFormulas(benchmark::State &state)
{
    const QStringList texts = formulas(100000);
    for (auto _ : state) {
        long double total = 0;
        for (const QString &t : texts)
            total += vk::evalExpression(t);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(BM_EvalFormulas)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
