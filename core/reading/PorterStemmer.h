#pragma once

#include <string>
#include <string_view>

namespace nivlet {

// English stems for comparing words, so that inflected forms meet ("motoring" and "motor",
// "ponies" and "poni"): the Porter suffix-stripping algorithm in the form of its author's C
// implementation, with "bli" → "ble" and "logi" → "log" in step 2.
//
// Only words of 3 to 64 bytes made of a–z and 0–9 are stemmed; anything else (capitals,
// letters outside ASCII, apostrophes, hyphens, shorter or longer words) comes back unchanged,
// so callers lower-case, fold and cut text into words first. Pure; any thread may call it.
struct PorterStemmer {
    static std::string stem(std::string_view word);
};

}  // namespace nivlet
