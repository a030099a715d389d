#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Text.h"

struct UStringSearch;

namespace nivlet {

// Finds a pattern in UTF-16 text ignoring letter case and accents: ICU's collation search with
// the root collator at primary strength, made once per process and shared read-only. One search
// object holds its pattern's collation elements and is reused over many texts; it is not
// shareable between threads.
class CollationSearch {
public:
    explicit CollationSearch(std::u16string_view pattern);
    ~CollationSearch();
    CollationSearch(const CollationSearch&) = delete;
    CollationSearch& operator=(const CollationSearch&) = delete;

    // The matches inside units [from, to) of `text`, left to right, each next search starting
    // one unit after the last match's start (so matches may overlap), until `take` accepts one;
    // that match, or absent. A pattern ICU cannot search for matches nothing.
    std::optional<Text::Range> find(std::u16string_view text, std::int32_t from, std::int32_t to,
                                    const std::function<bool(Text::Range)>& take);

private:
    std::u16string pattern_;  // ICU keeps a pointer to it, not a copy
    UStringSearch* search_ = nullptr;
};

}  // namespace nivlet
