#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "citations/SecretScan.h"
#include "support/CorpusFiles.h"
#include "system/Subprocess.h"

// Every model request and every document text shown to a model is screened, so the scanner's
// speed bounds how large a prompt can be checked without notice. The anchor: GNU grep -E with
// the same eleven patterns, in extended syntax, counting matching lines of the same bytes.

namespace {

using namespace nivlet;

// C headers of the machine (real text, with many "key", "token" and "secret" words), to about
// 16 MB, with a credential planted every 64 KB.
const std::string& corpus() {
    static const std::string text = [] {
        const std::vector<std::string> planted = {
            "aws_access_key_id = AKIAIOSFODNN7EXAMPLE", "password = \"correcthorsebattery\"",
            "postgres://reader:s3cret-pw@db.example.org/x", "-----BEGIN PRIVATE KEY-----",
            "ghp_aB3aB3aB3aB3aB3aB3aB3aB3aB3aB3aB3aB3"};
        std::string all;
        std::size_t next = 0, plant = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator("/usr/include")) {
            if (!entry.is_regular_file() || entry.path().extension() != ".h") continue;
            all += test::readFile(entry.path());
            while (all.size() > next) {
                all += "\n" + planted[plant++ % planted.size()] + "\n";
                next += 65536;
            }
            if (all.size() > 16'000'000) break;
        }
        return all;
    }();
    return text;
}

const std::filesystem::path& corpusFile() {
    static const std::filesystem::path file = [] {
        const auto path = std::filesystem::temp_directory_path() / ("secret-scan-corpus-" + std::to_string(::getpid()));
        std::ofstream(path, std::ios::binary) << corpus();
        return path;
    }();
    return file;
}

// The scanner's table in grep's extended syntax; the password row runs as its own
// case-insensitive pass.
const std::vector<std::string> caseSensitive = {
    R"(\b(AKIA|ASIA)[0-9A-Z]{16}\b)",
    R"(\b((ghp|gho|ghu|ghs|ghr)_[A-Za-z0-9]{36,}|github_pat_[A-Za-z0-9_]{22,})\b)",
    R"(\bsk-ant-[A-Za-z0-9_-]{20,})",
    R"(\bsk-(proj-)?[A-Za-z0-9_-]{32,})",
    R"(\b(xoxb|xoxp|xoxa|xoxr|xoxs|xoxe)-[A-Za-z0-9-]{10,})",
    R"(\bAIza[A-Za-z0-9_-]{35}\b)",
    R"(\b(sk|rk)_live_[A-Za-z0-9]{16,}\b)",
    R"(-----BEGIN [A-Z ]*PRIVATE KEY-----)",
    R"(\beyJ[A-Za-z0-9_-]{10,}\.eyJ[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]{10,})",
    R"(\b[A-Za-z][A-Za-z0-9+.-]*://[^/[:space:]:@]+:[^/[:space:]:@]{6,}@)",
};
const std::string passwordRow =
    R"(\b(password|passwd|secret|api[_-]?key|access[_-]?token|auth[_-]?token|client[_-]?secret)\b["']?[[:space:]]*[:=][[:space:]]*["'][^"'[:space:]]{12,}["'])";

void BM_SecretScan(benchmark::State& state) {
    const std::string& text = corpus();
    std::size_t hits = 0;
    for (auto _ : state) benchmark::DoNotOptimize(hits = SecretScan::hits(text).size());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_SecretScan)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SecretScanGrepAnchor(benchmark::State& state) {
    std::vector<std::string> sensitiveArguments = {"-E", "-c"};
    for (const std::string& pattern : caseSensitive) sensitiveArguments.insert(sensitiveArguments.end(), {"-e", pattern});
    sensitiveArguments.push_back(corpusFile().string());
    const std::vector<std::string>& sensitive = sensitiveArguments;
    const std::vector<std::string> insensitive = {"-E", "-i", "-c", "-e", passwordRow, corpusFile().string()};
    const Subprocess::Environment environment = {{"LC_ALL", "C.UTF-8"}};
    std::size_t lines = 0;
    for (auto _ : state) {
        lines = 0;
        for (const auto* arguments : {&sensitive, &insensitive}) {
            const auto output = Subprocess::run("/usr/bin/grep", *arguments, environment, std::nullopt, {}, 600);
            lines += std::stoul(std::string(output.stdout.begin(), output.stdout.end()));
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(corpus().size()));
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_SecretScanGrepAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
