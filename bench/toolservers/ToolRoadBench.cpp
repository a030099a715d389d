// One answer on the tool road, whole: a tool session made and seeded with the prompt's eight
// passages, registered on the shared tool server, reached over HTTP by a stand-in model that
// opens the MCP session (initialize, initialized, tools/list) and calls `search` once, the reply
// checked against the ledger (it cites what the search showed), the session unregistered.
// Beside it, in the same run, the same four HTTP exchanges made alone with libcurl against a
// session registered once: what the answer road adds to the HTTP it cannot avoid.
#include <benchmark/benchmark.h>

#include <curl/curl.h>

#include <filesystem>
#include <memory>

#include "HarbourNotes.h"
#include "writers/AnswerRequest.h"
#include "toolservers/LibraryToolServer.h"
#include "toolservers/LibraryToolSession.h"
#include "toolservers/LibraryWriterTools.h"
#include "library/LibraryStore.h"
#include "support/FakeEngine.h"

namespace {

using namespace nivlet;
namespace fs = std::filesystem;

constexpr Date roadNow = 800'000'000;
const json search{{"query", "harbour tide gauge"}};
constexpr const char* reply =
    R"({"answerable": true, "sentences": [{"text": "The gauge rose.",
        "cites": [{"passage": "p9", "quote": "the harbour tide gauge rose"}]}]})";

// A library of 500 short notes, ten of them about the harbour.
struct RoadLibrary {
    fs::path folder;
    std::unique_ptr<LibraryStore> store;

    RoadLibrary() {
        std::string pattern = (fs::temp_directory_path() / "tool-road-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        store = std::make_unique<LibraryStore>(folder / "library.sqlite", [] { return roadNow; });
        bench::saveHarbourNotes(*store, 500, roadNow);
    }
    ~RoadLibrary() {
        store.reset();
        fs::remove_all(folder);
    }

    std::shared_ptr<LibraryToolSession> session() const {
        return std::make_shared<LibraryToolSession>(*store, LibraryToolSession::Scope::library(), false,
                                                    std::vector<FolderSource>{}, [] { return roadNow; });
    }
};

RoadLibrary& roadLibrary() {
    static RoadLibrary made;
    return made;
}

std::vector<PassageHit> prompted() {
    std::vector<PassageHit> hits;
    for (std::int64_t n = 1; n <= 8; ++n) {
        PassageHit hit;
        hit.id = 1'000'000 + n;
        hit.documentID = UUID::random();
        hit.title = "Given " + std::to_string(n);
        hit.text = "Passage " + std::to_string(n) + " says the river floods every spring after the snow melts.";
        hits.push_back(hit);
    }
    return hits;
}

void BM_AnswerOnTheToolRoad(benchmark::State& state) {
    RoadLibrary& shelf = roadLibrary();
    AnswerRequest request;
    request.question = "What did the harbour gauge do?";
    request.passages = prompted();
    request.model = "m";
    for (auto _ : state) {
        // The stand-in model keeps every request it is sent: one per answer, as a writer's engine.
        auto engine = std::make_shared<test::FakeEngine>(true);
        engine->calls("search", search).replies(reply);
        request.tools = std::make_shared<LibraryWriterTools>(shelf.session());
        const std::optional<AnswerPhase> phase = request.run(test::FakeEngine::connection(engine));
        if (!phase || !std::holds_alternative<AnswerPhase::Answered>(phase->value)) {
            state.SkipWithError("the answer did not pass");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnswerOnTheToolRoad)->Unit(benchmark::kMicrosecond)->UseRealTime();

std::size_t collect(char* bytes, std::size_t size, std::size_t count, void* into) {
    static_cast<std::string*>(into)->append(bytes, size * count);
    return size * count;
}

// The same four POSTs, each on its own connection as the server closes every one, from one
// reused easy handle.
void BM_SameExchangeWithLibcurlAlone(benchmark::State& state) {
    auto session = roadLibrary().session();
    session->callLimit = 1'000'000'000;
    session->seed(prompted());
    LibraryToolServer& server = LibraryToolServer::shared();
    const ToolEndpoint endpoint = server.registerSession(session);
    const std::vector<std::string> bodies = {
        json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
             {"params", {{"protocolVersion", "2025-06-18"}, {"capabilities", json::object()},
                         {"clientInfo", {{"name", "bench"}, {"version", "1"}}}}}}.dump(),
        json{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}}.dump(),
        json{{"jsonrpc", "2.0"}, {"id", 2}, {"method", "tools/list"}, {"params", json::object()}}.dump(),
        json{{"jsonrpc", "2.0"}, {"id", 3}, {"method", "tools/call"},
             {"params", {{"name", "search"}, {"arguments", search}}}}.dump(),
    };
    CURL* easy = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    headers = curl_slist_append(headers, "Accept: application/json, text/event-stream");
    std::string received;
    curl_easy_setopt(easy, CURLOPT_URL, endpoint.url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
    for (auto _ : state) {
        for (const std::string& body : bodies) {
            received.clear();
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
            long status = 0;
            if (curl_easy_perform(easy) != CURLE_OK ||
                curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status >= 300) {
                state.SkipWithError("the exchange failed");
                break;
            }
        }
        benchmark::DoNotOptimize(received);
    }
    state.SetItemsProcessed(state.iterations());
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    server.unregister(endpoint);
}
BENCHMARK(BM_SameExchangeWithLibcurlAlone)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
