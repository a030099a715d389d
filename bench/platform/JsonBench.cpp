// Outside JSON is parsed with its tree bounded by the text's size (Json::parse), once per
// stdin line of the bridge and per request on the agent socket. The anchor: nlohmann's own
// parser on the same bytes, which builds whatever tree the text asks for.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/Json.h"

namespace {

using namespace nivlet;

// A tools/call carrying a page of about 4 MB of Markdown: the bulk of real request bytes.
const std::string& pageRequest() {
    static const std::string text = [] {
        std::string markdown;
        while (markdown.size() < 4'000'000) markdown += "## A section\\n\\nA paragraph with *some* words, a [link](https://x.org/a/b) and `code`.\\n\\n";
        return R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"publish_page","arguments":{"markdown":")" +
               markdown + R"("}}})";
    }();
    return text;
}

// An edit_document call with its 40 edits: the most structured request there is.
const std::string& editsRequest() {
    static const std::string text = [] {
        std::string edits;
        for (int i = 0; i < 40; ++i) {
            if (i) edits += ",";
            edits += R"({"block":"b)" + std::to_string(i + 1) +
                     R"(","action":"replace","markdown":"A new paragraph of a few words for this block."})";
        }
        return R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{"name":"edit_document","arguments":{"document":"3F2A","note":"tighter","edits":[)" +
               edits + "]}}}";
    }();
    return text;
}

// About 4 MB of empty arrays inside a request object: a tree many times the text's size.
const std::string& emptiesRequest() {
    static const std::string text = [] {
        std::string list = "[]";
        while (list.size() < 4'000'000) list += ",[]";
        return R"({"id":1,"method":"ping","pad":[)" + list + "]}";
    }();
    return text;
}

// Whether a text is accepted is asked outside the timed loop: a value written through
// DoNotOptimize may read back as anything.
template <const std::string& (*Text)()>
void BM_JsonParse(benchmark::State& state) {
    const std::string& text = Text();
    const Json::Bounds request{.objectOnly = true};
    for (auto _ : state) {
        std::optional<json> value = Json::parse(text, request);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.counters["accepted"] = Json::parse(text, request).has_value();
}

template <const std::string& (*Text)()>
void BM_NlohmannParseAnchor(benchmark::State& state) {
    const std::string& text = Text();
    for (auto _ : state) {
        json value = json::parse(text, nullptr, false);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.counters["accepted"] = !json::parse(text, nullptr, false).is_discarded();
}

BENCHMARK(BM_JsonParse<pageRequest>)->Name("JsonParse/page")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParseAnchor<pageRequest>)->Name("NlohmannParseAnchor/page")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParse<editsRequest>)->Name("JsonParse/edits")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NlohmannParseAnchor<editsRequest>)->Name("NlohmannParseAnchor/edits")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JsonParse<emptiesRequest>)->Name("JsonParse/empties")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParseAnchor<emptiesRequest>)->Name("NlohmannParseAnchor/empties")->Unit(benchmark::kMillisecond);

}  // namespace
