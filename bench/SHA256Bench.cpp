#include <benchmark/benchmark.h>

#include <string>

#include "platform/SHA256.h"

// Digest speed bounds how fast source files and block hashes can be checked.
static void BM_SHA256(benchmark::State& state) {
    const std::string data(static_cast<std::size_t>(state.range(0)), 'x');
    for (auto _ : state) benchmark::DoNotOptimize(nivlet::SHA256::of(data));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SHA256)->Arg(1 << 20);
