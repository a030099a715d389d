#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <lz4.h>
#include <zlib.h>
#include <zstd.h>

#include <sys/resource.h>

#include "model/Document.h"
#include "import/DOCXImporter.h"
#include "import/PDFImporter.h"
#include "model/HTMLImporter.h"
#include "platform/Lzfse.h"
#include "support/CorpusFiles.h"
#include "system/Subprocess.h"

// Document bodies are compressed on every full save and decompressed on every load, so
// both directions matter. Each codec runs on the same bytes; the `ratio` counter is the
// compressed size over the input size. `lzfse` encodes with our LZVN encoder and decodes
// its own output; `lzfse-ref` decodes the streams the reference encoder made (FSE blocks).
//
// Document bodies: the JSON of documents made from Debian's Python documentation pages
// (python3-doc, through the HTML importer), about 1 KB to 50 MB, and of a PDF-made and a
// Word-made document (`pdf`, `word`), each codec on the same bytes: `--benchmark_filter=Body/`.
// `Body/Fresh/` encodes each body in new processes, where an import or a save runs its first
// encodes: `--benchmark_filter=Body/Fresh/ --benchmark_repetitions=3`.

namespace {

using nivlet::Bytes;

struct Codec {
    const char* name;
    std::function<Bytes(const Bytes&)> encode;
    std::function<Bytes(const Bytes&, std::size_t)> decode;
};

Bytes zstdEncode(const Bytes& in) {
    Bytes out(ZSTD_compressBound(in.size()));
    const std::size_t n = ZSTD_compress(out.data(), out.size(), in.data(), in.size(), 1);
    if (ZSTD_isError(n)) throw std::runtime_error("zstd");
    out.resize(n);
    return out;
}

Bytes zstdDecode(const Bytes& in, std::size_t rawSize) {
    Bytes out(rawSize);
    if (ZSTD_decompress(out.data(), out.size(), in.data(), in.size()) != rawSize) throw std::runtime_error("zstd");
    return out;
}

Bytes lz4Encode(const Bytes& in) {
    Bytes out(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(in.size()))));
    const int n = LZ4_compress_default(reinterpret_cast<const char*>(in.data()), reinterpret_cast<char*>(out.data()),
                                       static_cast<int>(in.size()), static_cast<int>(out.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

Bytes lz4Decode(const Bytes& in, std::size_t rawSize) {
    Bytes out(rawSize);
    LZ4_decompress_safe(reinterpret_cast<const char*>(in.data()), reinterpret_cast<char*>(out.data()),
                        static_cast<int>(in.size()), static_cast<int>(rawSize));
    return out;
}

// Deflate at level 1, what `gzip -1` runs (without the gzip wrapper).
Bytes deflateEncode(const Bytes& in) {
    uLongf n = compressBound(in.size());
    Bytes out(n);
    if (compress2(out.data(), &n, in.data(), in.size(), 1) != Z_OK) throw std::runtime_error("zlib");
    out.resize(n);
    return out;
}

Bytes deflateDecode(const Bytes& in, std::size_t rawSize) {
    Bytes out(rawSize);
    uLongf n = rawSize;
    if (uncompress(out.data(), &n, in.data(), in.size()) != Z_OK) throw std::runtime_error("zlib");
    return out;
}

const std::vector<Codec> kCodecs = {
    {"lzfse", [](const Bytes& in) { return nivlet::Lzfse::encode(in); },
     [](const Bytes& in, std::size_t) { return nivlet::Lzfse::decode(in); }},
    {"zstd-1", zstdEncode, zstdDecode},
    {"lz4", lz4Encode, lz4Decode},
    {"deflate-1", deflateEncode, deflateDecode},
};

Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void setCounters(benchmark::State& state, std::size_t raw, std::size_t compressed) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * raw));
    state.counters["ratio"] = static_cast<double>(compressed) / static_cast<double>(raw);
}

// Minor page faults of this thread so far: memory a codec maps (or takes back from glibc after
// it was trimmed) costs a fault on every page it first touches.
long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// Runs `call` for the state's iterations and adds the `faults` counter: page faults per call.
template <typename Call>
void timedWithFaults(benchmark::State& state, Call&& call) {
    const long before = minorFaults();
    for (auto _ : state) call();
    state.counters["faults"] =
        static_cast<double>(minorFaults() - before) / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
}

// The JSON of one document holding the blocks of the Python documentation pages, in path
// order, until it reaches `size` bytes (the pages are taken again from the first when they
// run out, which no codec's window reaches back to).
std::string documentBody(std::size_t size) {
    static const std::vector<std::vector<nivlet::Block>> pages = [] {
        std::vector<std::filesystem::path> paths;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/doc/python3.11/html", error);
             it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            if (it->is_regular_file() && it->path().extension() == ".html") paths.push_back(it->path());
        std::sort(paths.begin(), paths.end());
        std::vector<std::vector<nivlet::Block>> out;
        for (const auto& path : paths) out.push_back(nivlet::HTMLImporter::blocks(nivlet::test::readFile(path)));
        return out;
    }();
    if (pages.empty()) throw std::runtime_error("no Python documentation pages (install python3-doc)");
    nivlet::Document document;
    document.title = "Python documentation";
    std::string json = document.encoded();
    // Each page's share of the JSON is about its own document's, less the envelope.
    const std::size_t envelope = json.size();
    std::size_t estimate = envelope;
    for (std::size_t i = 0; estimate < size; ++i) {
        const auto& blocks = pages[i % pages.size()];
        nivlet::Document page;
        page.blocks = blocks;
        estimate += page.encoded().size() - envelope;
        document.blocks.insert(document.blocks.end(), blocks.begin(), blocks.end());
    }
    json = document.encoded();
    if (json.size() > size * 2) {  // one page overshot a small target: keep the first blocks only
        while (document.blocks.size() > 1 && document.encoded().size() > size) document.blocks.pop_back();
        json = document.encoded();
    }
    return json;
}

// The JSON of R's "Writing R Extensions" manual (Debian's r-doc-pdf) through the PDF importer:
// a body of the blocks PDF layout makes.
std::string pdfBody() {
    const std::filesystem::path file = "/usr/share/doc/r-doc-pdf/manual/R-exts.pdf";
    nivlet::Document document;
    document.title = "Writing R Extensions";
    document.blocks = nivlet::PDFImporter::blocks(file, {});
    if (document.blocks.empty()) throw std::runtime_error("no R-exts.pdf (install r-doc-pdf)");
    return document.encoded();
}

// The JSON of a Word package through the DOCX importer: two Python documentation pages that
// pandoc writes as Word once, kept in the build folder.
std::string wordBody() {
    const std::filesystem::path file = std::filesystem::path(NIVLET_BINARY_DIR) / "bench-python-pages.docx";
    if (!std::filesystem::exists(file)) {
        const std::filesystem::path pages = "/usr/share/doc/python3.11/html/library";
        const std::filesystem::path partial = file.string() + ".partial";
        const auto made = nivlet::Subprocess::run(
            "/usr/bin/pandoc",
            {"--quiet", "-f", "html", "-t", "docx", (pages / "os.html").string(), (pages / "stdtypes.html").string(), "-o",
             partial.string()},
            std::nullopt, std::nullopt, {}, 900);
        if (made.status != 0) throw std::runtime_error("pandoc could not write the Word body (install pandoc)");
        std::filesystem::rename(partial, file);
    }
    return nivlet::DOCXImporter::document(file).encoded();
}

// The mean per call of `calls` encodes of `file` by `codec` in a process of their own
// (nivlet-lzfse-calls), and its first call's.
struct FreshCalls {
    double firstUs = 0, firstFaults = 0, us = 0, faults = 0;
};

std::optional<FreshCalls> freshCalls(const std::string& codec, const std::filesystem::path& file, int calls) {
    const auto run = nivlet::Subprocess::run(NIVLET_LZFSE_CALLS_TOOL, {codec, file.string(), std::to_string(calls)},
                                             std::nullopt, std::nullopt, {}, 900);
    FreshCalls out;
    const std::string line(run.stdout.begin(), run.stdout.end());
    if (run.status != 0 || std::sscanf(line.c_str(), "first_us=%lf first_faults=%lf us=%lf faults=%lf", &out.firstUs,
                                       &out.firstFaults, &out.us, &out.faults) != 4)
        return std::nullopt;
    return out;
}

struct Body {
    Bytes raw;
    std::vector<Bytes> packed;  // per codec
};

// Every codec encoding and decoding the body `make` gives, made on first use so other
// benchmarks do not wait for the corpus.
void registerBody(const std::string& label, std::function<std::string()> make) {
    const auto made = std::make_shared<std::optional<Body>>();
    const auto body = [made, make = std::move(make)]() -> const Body& {
        if (!*made) {
            const std::string json = make();
            Body& b = made->emplace();
            b.raw.assign(json.begin(), json.end());
            for (const Codec& codec : kCodecs) b.packed.push_back(codec.encode(b.raw));
        }
        return **made;
    };
    for (std::size_t c = 0; c < kCodecs.size(); ++c) {
        const Codec& codec = kCodecs[c];
        benchmark::RegisterBenchmark(("Body/Encode/" + std::string(codec.name) + "/" + label).c_str(),
                                     [&codec, body, c](benchmark::State& state) {
                                         const Body& b = body();
                                         timedWithFaults(state,
                                                         [&] { benchmark::DoNotOptimize(codec.encode(b.raw)); });
                                         setCounters(state, b.raw.size(), b.packed[c].size());
                                     });
        benchmark::RegisterBenchmark(("Body/Decode/" + std::string(codec.name) + "/" + label).c_str(),
                                     [&codec, body, c](benchmark::State& state) {
                                         const Body& b = body();
                                         if (codec.decode(b.packed[c], b.raw.size()) != b.raw)
                                             state.SkipWithError("round trip");
                                         timedWithFaults(state, [&] {
                                             benchmark::DoNotOptimize(codec.decode(b.packed[c], b.raw.size()));
                                         });
                                         setCounters(state, b.raw.size(), b.packed[c].size());
                                     });
    }
    // Each repetition starts two fresh processes, LZFSE's and zstd -1's, of 50 encodes each.
    // `Time` is LZFSE's CPU per call; `x_zstd` is zstd's over ours (above 1: ours is faster).
    benchmark::RegisterBenchmark(("Body/Fresh/" + label).c_str(), [body, label](benchmark::State& state) {
        const Body& b = body();
        const std::filesystem::path folder = std::filesystem::path(NIVLET_BINARY_DIR) / "bench-bodies";
        std::filesystem::create_directories(folder);
        const std::filesystem::path file = folder / (label + ".json");
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(b.raw.data()),
                                                    static_cast<std::streamsize>(b.raw.size()));
        for (auto _ : state) {
            const auto ours = freshCalls("lzfse", file, 50);
            const auto zstd = freshCalls("zstd-1", file, 50);
            if (!ours || !zstd) return state.SkipWithError("nivlet-lzfse-calls failed");
            state.SetIterationTime(ours->us / 1e6);
            state.counters["x_zstd"] = zstd->us / ours->us;
            state.counters["faults"] = ours->faults;
            state.counters["zstd_faults"] = zstd->faults;
            state.counters["first_x_zstd"] = zstd->firstUs / ours->firstUs;
            state.counters["first_faults"] = ours->firstFaults;
            state.counters["zstd_first_faults"] = zstd->firstFaults;
        }
        setCounters(state, b.raw.size(), b.packed[0].size());
    })->Iterations(1)->UseManualTime();
}

void registerBodies() {
    for (const std::size_t size : {std::size_t{1} << 10, std::size_t{64} << 10, std::size_t{1} << 20,
                                   std::size_t{5'500'000}, std::size_t{50'000'000}}) {
        const std::string label = std::to_string(size >= (1u << 20) ? size / 1'000'000 : size >> 10) +
                                  (size >= (1u << 20) ? "MB" : "KB");
        registerBody(label, [size] { return documentBody(size); });
    }
    registerBody("pdf", pdfBody);
    registerBody("word", wordBody);
}

const bool kRegistered = [] {
    registerBodies();
    const std::filesystem::path folder = std::filesystem::path(NIVLET_FIXTURES) / "lzfse";
    for (const char* name : {"json-1025", "doc-medium", "doc-large", "multilingual", "random-5000", "repeat-200k",
                             "gpl-x8", "licenses-3m"}) {
        const Bytes raw = readFile(folder / (std::string(name) + ".bin"));
        const Bytes reference = readFile(folder / (std::string(name) + ".lzfse"));
        if (raw.empty()) continue;
        benchmark::RegisterBenchmark(("Decode/lzfse-ref/" + std::string(name)).c_str(),
                                     [raw, reference](benchmark::State& state) {
                                         for (auto _ : state) benchmark::DoNotOptimize(nivlet::Lzfse::decode(reference));
                                         setCounters(state, raw.size(), reference.size());
                                     });
        for (const Codec& codec : kCodecs) {
            const Bytes packed = codec.encode(raw);
            if (codec.decode(packed, raw.size()) != raw) throw std::runtime_error(std::string(codec.name) + " round trip");
            benchmark::RegisterBenchmark(("Encode/" + std::string(codec.name) + "/" + name).c_str(),
                                         [&codec, raw, packed](benchmark::State& state) {
                                             for (auto _ : state) benchmark::DoNotOptimize(codec.encode(raw));
                                             setCounters(state, raw.size(), packed.size());
                                         });
            benchmark::RegisterBenchmark(("Decode/" + std::string(codec.name) + "/" + name).c_str(),
                                         [&codec, raw, packed](benchmark::State& state) {
                                             for (auto _ : state) benchmark::DoNotOptimize(codec.decode(packed, raw.size()));
                                             setCounters(state, raw.size(), packed.size());
                                         });
        }
    }
    return true;
}();

}  // namespace
