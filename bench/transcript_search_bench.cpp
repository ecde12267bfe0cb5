// Finding words in a conversation of 20,000 turns, as the search bar does on
// every keystroke: a one-letter query that matches nearly every row, a word
// in many, a rare one, and one that matches none (the whole text is read).
#include "screens/session/transcript_search.h"

#include <benchmark/benchmark.h>

using namespace orvane;

namespace {

TranscriptModel &longConversation()
{
    static TranscriptModel model;
    if (model.count() == 0) {
        std::vector<ChatLine> lines;
        lines.reserve(20'000);
        for (int i = 0; i < 10'000; ++i) {
            lines.push_back(ChatLine::you(QStringLiteral("Tell me about the sea near harbour %1, please.").arg(i)));
            lines.push_back(ChatLine::being(
                QStringLiteral("The water at harbour %1 is calm this morning; the boats went out early and "
                               "the gulls followed them past the breakwater. Ask me about the tides.")
                    .arg(i)));
        }
        model.reset(std::move(lines));
    }
    return model;
}

void BM_Search(benchmark::State &state, const char *query)
{
    TranscriptModel &model = longConversation();
    TranscriptSearch search(&model);
    const QString q = QString::fromUtf8(query);
    for (auto _ : state) {
        search.setQuery(q);
        benchmark::DoNotOptimize(search.count());
        search.clear();
    }
    state.counters["matches"] = double(model.search(q).size());
}

} // namespace

BENCHMARK_CAPTURE(BM_Search, one_letter, "e")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, common_word, "Harbour")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, rare, "harbour 9999")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, none, "lighthouse")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
