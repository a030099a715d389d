#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <lz4.h>
#include <zlib.h>
#include <zstd.h>

#include "platform/Lzfse.h"

// Document bodies are compressed on every full save and decompressed on every load, so
// both directions matter. Each codec runs on the same bytes; the `ratio` counter is the
// compressed size over the input size. `lzfse` encodes with our LZVN encoder and decodes
// its own output; `lzfse-ref` decodes the streams the reference encoder made (FSE blocks).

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

const bool kRegistered = [] {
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
