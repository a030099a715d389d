// The encodes of one body in a process that has done nothing else yet, as an import's reader
// or a save's first encodes run them: `nivlet-lzfse-calls CODEC FILE CALLS` encodes FILE
// CALLS times with CODEC (`lzfse` or `zstd-1`) and prints one line:
//
//   first_us=<CPU of the first call> first_faults=<its minor page faults>
//   us=<mean CPU of a call> faults=<mean page faults of a call> size=<compressed bytes>
//
// A long-lived benchmark process hides what a fresh one pays: its heap, grown by earlier work,
// already holds pages for a codec's tables, while here the first calls take theirs from the
// kernel a page at a time.

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include <zstd.h>

#include "platform/Lzfse.h"

namespace {

using nivlet::Bytes;

Bytes zstdEncode(const Bytes& in) {
    Bytes out(ZSTD_compressBound(in.size()));
    const std::size_t n = ZSTD_compress(out.data(), out.size(), in.data(), in.size(), 1);
    if (ZSTD_isError(n)) std::exit(3);
    out.resize(n);
    return out;
}

double cpuMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: nivlet-lzfse-calls lzfse|zstd-1 FILE CALLS\n", stderr);
        return 2;
    }
    const std::string codec = argv[1];
    if (codec != "lzfse" && codec != "zstd-1") return 2;
    // One allocation of the body's size: a buffer grown by doubling would free large blocks,
    // which makes glibc raise its mmap and trim thresholds and hides the codec's own costs.
    std::ifstream in(argv[2], std::ios::binary | std::ios::ate);
    Bytes body(static_cast<std::size_t>(std::max<std::streamoff>(0, in.tellg())));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(body.data()), static_cast<std::streamsize>(body.size()));
    const long calls = std::atol(argv[3]);
    if (body.empty() || calls < 1) return 2;

    double firstUs = 0, totalUs = 0;
    long firstFaults = 0, totalFaults = 0;
    std::size_t size = 0;
    for (long i = 0; i < calls; ++i) {
        const long faults = minorFaults();
        const double start = cpuMicroseconds();
        {
            // Freeing the stream is part of the call: a caller keeps it only until it is stored.
            const Bytes packed = codec == "lzfse" ? nivlet::Lzfse::encode(body) : zstdEncode(body);
            size = packed.size();
        }
        const double us = cpuMicroseconds() - start;
        const long faulted = minorFaults() - faults;
        if (i == 0) firstUs = us, firstFaults = faulted;
        totalUs += us;
        totalFaults += faulted;
    }
    std::printf("first_us=%.1f first_faults=%ld us=%.1f faults=%.1f size=%zu\n", firstUs, firstFaults,
                totalUs / double(calls), double(totalFaults) / double(calls), size);
    return 0;
}
