#include <benchmark/benchmark.h>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "citations/SecretScan.h"
#include "support/CorpusFiles.h"
#include "system/Subprocess.h"

// Every model request and every document text shown to a model is screened, so the scanner's
// speed bounds how large a prompt can be checked without notice. The anchor: GNU grep -E with
// the same patterns, in extended syntax, counting matching lines of the same bytes.

namespace {

using namespace nivlet;

// Two corpora of real text, each to about 16 MB with a credential planted every 64 KB: the C
// headers of the machine (code, with many "key", "token" and "secret" words) and the sources of
// the Python documentation (prose with examples).
std::vector<std::filesystem::path> secretCorpusFiles(int which) {
    if (which == 1) return test::pythonDocumentationSources();
    std::vector<std::filesystem::path> headers;
    for (const auto& entry : std::filesystem::recursive_directory_iterator("/usr/include"))
        if (entry.is_regular_file() && entry.path().extension() == ".h") headers.push_back(entry.path());
    return headers;
}

std::string planted(const std::vector<std::filesystem::path>& files) {
    const std::vector<std::string> credentials = {
        "aws_access_key_id = AKIAIOSFODNN7EXAMPLE", "password = \"correcthorsebattery\"",
        "postgres://reader:s3cret-pw@db.example.org/x", "-----BEGIN PRIVATE KEY-----",
        "ghp_aB3aB3aB3aB3aB3aB3aB3aB3aB3aB3aB3aB3"};
    std::string all;
    std::size_t next = 0, plant = 0;
    for (const auto& file : files) {
        all += test::readFile(file);
        while (all.size() > next) {
            all += "\n" + credentials[plant++ % credentials.size()] + "\n";
            next += 65536;
        }
        if (all.size() > 16'000'000) break;
    }
    return all;
}

const std::string& secretCorpus(int which) {
    static const std::string texts[2] = {planted(secretCorpusFiles(0)), planted(secretCorpusFiles(1))};
    return texts[which];
}

// The corpora as files for grep, removed when the benchmark program ends.
struct CorpusOnDisk {
    std::array<std::filesystem::path, 2> paths;
    CorpusOnDisk() {
        for (int k = 0; k < 2; ++k) {
            paths[k] = std::filesystem::temp_directory_path() /
                       ("secret-scan-corpus-" + std::to_string(::getpid()) + "-" + std::to_string(k));
            std::ofstream(paths[k], std::ios::binary) << secretCorpus(k);
        }
    }
    ~CorpusOnDisk() {
        for (const auto& path : paths) std::filesystem::remove(path);
    }
};

const std::filesystem::path& corpusFile(int which) {
    static const CorpusOnDisk files;
    return files.paths[which];
}

// The scanner's table in grep's extended syntax; the password row runs as its own
// case-insensitive pass. Extended syntax has no look-around, so the password row's keyword
// stands after a non-word character or "_", and its unquoted values are read to the line's end
// without the test for a digit: grep matches a little more there, never less.
const std::vector<std::string> caseSensitive = {
    R"(\b(AKIA|ASIA)[0-9A-Z]{16}\b)",
    R"(\b((ghp|gho|ghu|ghs|ghr)_[A-Za-z0-9]{36,}|github_pat_[A-Za-z0-9_]{22,})\b)",
    R"(\bsk-ant-[A-Za-z0-9_-]{20,})",
    R"(\bsk-(proj-)?[A-Za-z0-9_-]{32,})",
    R"(\b(xoxb|xoxp|xoxa|xoxr|xoxs|xoxe)-[A-Za-z0-9-]{10,})",
    R"(\bAIza[A-Za-z0-9_-]{35}\b)",
    R"(\b(sk|rk)_live_[A-Za-z0-9]{16,}\b)",
    R"(-----BEGIN [A-Z ]*PRIVATE KEY( BLOCK)?-----)",
    R"(\beyJ[A-Za-z0-9_-]{10,}\.eyJ[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]{10,})",
    R"(\b[A-Za-z][A-Za-z0-9+.-]*://[^/[:space:]:@]+:[^/[:space:]:@]{6,}@)",
    R"(\bglpat-[A-Za-z0-9_-]{20,})",
    R"(\bhooks\.slack\.com/(services|workflows|triggers)/[A-Za-z0-9+/]{43,})",
    R"(\bnpm_[A-Za-z0-9]{36}\b)",
    R"(\bpypi-AgEIcHlwaS5vcmc[A-Za-z0-9_-]{50,})",
};
const std::string passwordRow =
    R"((^|[^[:alnum:]])(password|passwd|secret|api[_-]?key|access[_-]?token|auth[_-]?token|client[_-]?secret)"
    R"(|secret[_-]?(access[_-]?)?key|auth)\b["']?[[:space:]]*(:=|=>|[:=]))"
    R"(([[:space:]]*["'][^"'[:space:]]{12,}["']|[[:blank:]]*[^][:space:]"'`$(){}<>;,=:[]{8,}=*[[:blank:]]*(#.*)?$))";

void BM_SecretScan(benchmark::State& state) {
    const std::string& text = secretCorpus(static_cast<int>(state.range(0)));
    std::size_t hits = 0;
    for (auto _ : state) benchmark::DoNotOptimize(hits = SecretScan::hits(text).size());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_SecretScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SecretScanGrepAnchor(benchmark::State& state) {
    std::vector<std::string> sensitiveArguments = {"-E", "-c"};
    for (const std::string& pattern : caseSensitive) sensitiveArguments.insert(sensitiveArguments.end(), {"-e", pattern});
    const int which = static_cast<int>(state.range(0));
    sensitiveArguments.push_back(corpusFile(which).string());
    const std::vector<std::string>& sensitive = sensitiveArguments;
    const std::vector<std::string> insensitive = {"-E", "-i", "-c", "-e", passwordRow, corpusFile(which).string()};
    const Subprocess::Environment environment = {{"LC_ALL", "C.UTF-8"}};
    std::size_t lines = 0;
    for (auto _ : state) {
        lines = 0;
        for (const auto* arguments : {&sensitive, &insensitive}) {
            const auto output = Subprocess::run("/usr/bin/grep", *arguments, environment, std::nullopt, {}, 600);
            lines += std::stoul(std::string(output.stdout.begin(), output.stdout.end()));
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(secretCorpus(which).size()));
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_SecretScanGrepAnchor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The worst shapes for a pattern tried at each place its needle stands: long runs of the very
// characters a try reads, with a needle every few characters, in one line. Each must cost
// about ten times more at ten times the size.
const std::vector<std::pair<std::string, std::string>> worstShapes = {
    {"web-token run", "eyJ-"},          // every start opens a try over the rest of the run
    {"assignments", "password="},       // each keyword's value would run to the line's end
    {"keywords and blanks", "secret "},
    {"URL schemes", "a.b://c"},
    {"armour lines", "-----BEGIN A"},
};

void BM_SecretScanWorstShape(benchmark::State& state) {
    const auto& [name, unit] = worstShapes[static_cast<std::size_t>(state.range(0))];
    std::string text;
    for (const auto size = static_cast<std::size_t>(state.range(1)); text.size() < size;) text += unit;
    std::size_t hits = 0;
    for (auto _ : state) benchmark::DoNotOptimize(hits = SecretScan::hits(text).size());
    state.SetLabel(name);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_SecretScanWorstShape)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {100'000, 1'000'000, 10'000'000}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
