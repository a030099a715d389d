// Hostile inputs to the three importers, each at two sizes a factor of ten apart: the work (bytes
// allocated, counted by the sanitizer's allocator) must grow about linearly, and the memory held
// at any moment beside the blocks returned must stay within a bounded multiple of the input and
// of those blocks (the parser's tree of a text of one-character tokens, for a moment).

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <functional>

#include "model/HTMLImporter.h"
#include "model/MarkdownImporter.h"
#include "model/PlainTextImporter.h"
#include "support/RepeatedText.h"

#if defined(__SANITIZE_ADDRESS__)
#define NIVLET_COUNTS_ALLOCATIONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NIVLET_COUNTS_ALLOCATIONS 1
#endif
#endif
#ifdef NIVLET_COUNTS_ALLOCATIONS
// The sanitizer allocator's interface (GCC ships the library without the header).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, std::size_t),
                                              void (*onFree)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* pointer);
}
#endif

namespace nivlet::import_bounds_test {
namespace {

using test::filledTo;

#ifdef NIVLET_COUNTS_ALLOCATIONS

// Every allocation of the process while counting is on, through the sanitizer's hooks.
struct AllocationCounter {
    static inline std::atomic<bool> on{false};
    static inline std::atomic<std::size_t> allocated{0};  // bytes, in all
    static inline std::atomic<std::size_t> live{0};
    static inline std::atomic<std::size_t> peak{0};

    static void onMalloc(const volatile void*, std::size_t size) {
        if (!on) return;
        allocated += size;
        const std::size_t now = live += size;
        std::size_t before = peak.load();
        while (now > before && !peak.compare_exchange_weak(before, now)) {
        }
    }
    static void onFree(const volatile void* pointer) {
        if (!on || !pointer) return;
        const std::size_t size = __sanitizer_get_allocated_size(pointer);
        // Blocks allocated before counting began may be freed while it is on.
        std::size_t before = live.load();
        while (!live.compare_exchange_weak(before, before > size ? before - size : 0)) {
        }
    }
};

struct Usage {
    std::size_t allocated = 0;  // bytes allocated during the import
    std::size_t retained = 0;   // held by the blocks returned
    std::size_t transient = 0;  // the most held at once, less what the returned blocks hold
};

Usage measure(const std::function<std::vector<Block>()>& import) {
    static const bool installed = [] {
        __sanitizer_install_malloc_and_free_hooks(AllocationCounter::onMalloc, AllocationCounter::onFree);
        return true;
    }();
    (void)installed;
    AllocationCounter::allocated = 0;
    AllocationCounter::live = 0;
    AllocationCounter::peak = 0;
    AllocationCounter::on = true;
    std::vector<Block> blocks = import();
    const std::size_t retained = AllocationCounter::live;
    AllocationCounter::on = false;
    return {AllocationCounter::allocated, retained,
            AllocationCounter::peak - std::min(retained, AllocationCounter::peak.load())};
}


struct Hostile {
    const char* name;
    std::function<std::vector<Block>(std::string_view)> importer;
    std::function<std::string(std::size_t)> text;  // about that many bytes
};

std::vector<Hostile> hostileInputs() {
    const auto markdown = [](std::string_view text) { return MarkdownImporter::blocks(text); };
    const auto html = [](std::string_view text) { return HTMLImporter::blocks(text); };
    const auto plain = [](std::string_view text) { return PlainTextImporter::blocks(text); };
    return {
        {"front matter with a long line of spaces", markdown,
         [](std::size_t n) { return "---\ntitle: x\n" + std::string(n, ' ') + "\n---\nbody"; }},
        {"a figure of spaces", markdown, [](std::size_t n) { return "<svg><" + std::string(n, ' ') + "</svg>"; }},
        {"a long reference used everywhere", markdown,
         [](std::size_t n) { return "[a]: /" + std::string(n / 2, 'x') + "\n\n" + filledTo("[a] ", n / 2); }},
        {"headings", markdown, [](std::size_t n) { return filledTo("# h\n", n); }},
        {"images around empty links", markdown, [](std::size_t n) { return filledTo("![[]()", n); }},
        {"pipes on one line", markdown, [](std::size_t n) { return "a" + std::string(n, '|') + "\n|-|-|\n"; }},
        {"svg starts", markdown, [](std::size_t n) { return filledTo("<svg\n", n); }},
        {"quote markers", markdown, [](std::size_t n) { return std::string(n, '>') + " deep"; }},
        {"open brackets", markdown, [](std::size_t n) { return filledTo("[x", n); }},
        {"entities", markdown, [](std::size_t n) { return filledTo("&amp;&lt;", n); }},
        {"formula starts", markdown, [](std::size_t n) { return filledTo("$$\nx\n", n); }},
        {"carriage returns", plain, [](std::size_t n) { return filledTo("a line of text\r\n", n); }},
        {"spaces before a word", plain, [](std::size_t n) { return std::string(n, ' ') + "x "; }},
        {"short lines", plain, [](std::size_t n) { return filledTo("a\n", n); }},
        {"backticks on many lines", plain, [](std::size_t n) { return filledTo("`a\n", n); }},
        {"sibling inputs", html, [](std::size_t n) { return "<body>" + filledTo("<input>", n); }},
        {"svg lines", html, [](std::size_t n) { return filledTo("<svg\n", n); }},
        {"nested divs", html, [](std::size_t n) { return filledTo("<div>", n); }},
    };
}

#endif

TEST(ImportBounds, HostileInputsTakeLinearWorkAndBoundedMemory) {
#ifndef NIVLET_COUNTS_ALLOCATIONS
    GTEST_SKIP() << "counting allocations needs the address sanitizer's allocator";
#else
    constexpr std::size_t small = 20'000, large = 200'000;
    for (const Hostile& input : hostileInputs()) {
        const std::string smallText = input.text(small), largeText = input.text(large);
        input.importer(smallText);  // first use: patterns compiled, tables built
        const Usage few = measure([&] { return input.importer(smallText); });
        const Usage many = measure([&] { return input.importer(largeText); });
        // Ten times the input may take a little more than ten times the work; the square of it
        // would be a hundred.
        EXPECT_LE(many.allocated, 20 * few.allocated + (1u << 20)) << input.name << ": " << few.allocated << " → "
                                                                 << many.allocated;
        // The parser keeps a node (about 150 bytes) for every token of the text, so a text of
        // one-character tokens holds that much for a moment beside the blocks being made.
        EXPECT_LE(many.transient, 2 * many.retained + 200 * largeText.size() + (4u << 20))
            << input.name << ": held " << many.transient << " beside " << many.retained << " for " << largeText.size();
    }
#endif
}

// The parser makes a node of every entity: text made of `&amp;` holds at most three times what
// as much prose holds at its peak (blocks included), on one line and in paragraphs.
TEST(ImportBounds, EntitiesTakeAtMostThreeTimesTheMemoryOfProse) {
#ifndef NIVLET_COUNTS_ALLOCATIONS
    GTEST_SKIP() << "counting allocations needs the address sanitizer's allocator";
#else
    constexpr std::size_t size = 1'000'000;
    const auto peakOf = [](const std::string& text) {
        MarkdownImporter::blocks(text);  // first use: patterns compiled, tables built
        const Usage usage = measure([&] { return MarkdownImporter::blocks(text); });
        return usage.transient + usage.retained;
    };
    const std::size_t prose = peakOf(filledTo("The moon pulls the sea twice a day, and the tide comes in.\n", size));
    const std::vector<std::pair<const char*, std::string>> entityTexts = {
        {"one line", filledTo("&amp;", size)},
        {"paragraphs", filledTo(filledTo("Salt &amp;&amp; pepper &amp; ", 2000) + "\n\n", size)},
    };
    for (const auto& [name, text] : entityTexts) {
        const std::size_t held = peakOf(text);
        EXPECT_LE(held, 3 * prose) << name << ": " << held << " bytes beside " << prose << " for prose";
        std::printf("%s: %zu bytes at the peak beside %zu for prose\n", name, held, prose);
    }
#endif
}

// Text past 16 MiB is imported like the rest.
TEST(ImportBounds, NothingIsCutFromLongText) {
    const std::string line = filledTo("Every line of this text is kept. ", 200) + "\n\n";
    std::string text = filledTo(line, (17u << 20));
    text += "The last words.";
    const auto blocks = MarkdownImporter::blocks(text);
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks.back().text(), "The last words.");
    EXPECT_EQ(blocks.size(), text.size() / line.size() + 1);
}

}  // namespace
}  // namespace nivlet::import_bounds_test
