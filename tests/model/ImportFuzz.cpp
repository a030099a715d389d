// libFuzzer target of the three importers: the first byte picks Markdown, HTML or plain text,
// the rest is the file (up to 64 KB). Every block they make is written back as Block Markdown
// and read again, and must come back the same.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "RoundTrip.h"
#include "model/HTMLImporter.h"
#include "model/MarkdownImporter.h"
#include "model/PlainTextImporter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    using namespace nivlet;
    std::vector<Block> blocks;
    switch (data[0] % 3) {
        case 0: blocks = MarkdownImporter::blocks(text); break;
        case 1: blocks = HTMLImporter::blocks(text); break;
        default: blocks = PlainTextImporter::blocks(text); break;
    }
    for (const Block& block : blocks) {
        if (const auto fault = test::roundTripFault(block)) {
            std::fprintf(stderr, "Block Markdown does not read back as the block:\n%s\n", fault->c_str());
            std::abort();
        }
    }
    return 0;
}
