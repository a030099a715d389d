#include "citations/SecretScan.h"

#include <algorithm>
#include <memory>
#include <set>
#include <unordered_set>
#include <utility>

#include <unicode/regex.h>

#include "platform/Text.h"

namespace nivlet::SecretScan {

namespace {

struct Detector {
    const char* kind;
    const char* pattern;
};

// Vendors' published prefixes, each with the length and alphabet of what follows. The kind
// names are shown to the reader ("Not sent: AWS key in the text"), so they are interface.
constexpr Detector detectors[] = {
    {"AWS key", R"(\b(?:AKIA|ASIA)[0-9A-Z]{16}\b)"},
    {"GitHub token", R"(\b(?:(?:ghp|gho|ghu|ghs|ghr)_[A-Za-z0-9]{36,}|github_pat_[A-Za-z0-9_]{22,})\b)"},
    {"Anthropic key", R"(\bsk-ant-[A-Za-z0-9_\-]{20,})"},
    {"OpenAI key", R"(\bsk-(?:proj-)?[A-Za-z0-9_\-]{32,})"},
    {"Slack token", R"(\b(?:xoxb|xoxp|xoxa|xoxr|xoxs|xoxe)-[A-Za-z0-9\-]{10,})"},
    {"Google key", R"(\bAIza[A-Za-z0-9_\-]{35}\b)"},
    {"Stripe key", R"(\b(?:sk|rk)_live_[A-Za-z0-9]{16,}\b)"},
    {"Private key", R"(-----BEGIN [A-Z ]*PRIVATE KEY-----)"},
    {"JSON web token", R"(\beyJ[A-Za-z0-9_\-]{10,}\.eyJ[A-Za-z0-9_\-]{10,}\.[A-Za-z0-9_\-]{10,})"},
    {"Password or token",
     R"((?i)\b(?:password|passwd|secret|api[_\-]?key|access[_\-]?token|auth[_\-]?token|client[_\-]?secret)\b)"
     R"(["']?\s*[:=]\s*["'][^"'\s]{12,}["'])"},
    {"Password in a URL", R"(\b[A-Za-z][A-Za-z0-9+.\-]*://[^/\s:@]+:[^/\s:@]{6,}@)"},
};

struct Compiled {
    std::string kind;
    std::unique_ptr<icu::RegexPattern> pattern;
};

// Compiled once per process; a pattern that does not compile is left out.
const std::vector<Compiled>& compiled() {
    static const std::vector<Compiled> patterns = [] {
        std::vector<Compiled> list;
        for (const Detector& detector : detectors) {
            UErrorCode status = U_ZERO_ERROR;
            UParseError where{};
            std::unique_ptr<icu::RegexPattern> pattern(
                icu::RegexPattern::compile(Text::toUtf16(detector.pattern), 0, where, status));
            if (U_SUCCESS(status)) list.push_back({detector.kind, std::move(pattern)});
        }
        return list;
    }();
    return patterns;
}

// Line numbers of UTF-16 offsets; the table of line starts is made on the first question.
class Lines {
public:
    explicit Lines(const icu::UnicodeString& text) : text_(text) {}

    std::int64_t lineOf(std::int32_t offset) {
        if (starts_.empty()) {
            starts_.push_back(0);
            const char16_t* units = text_.getBuffer();
            for (std::int32_t i = 0; i < text_.length(); ++i)
                if (units[i] == u'\n') starts_.push_back(i + 1);
        }
        auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
        return after - starts_.begin();
    }

private:
    const icu::UnicodeString& text_;
    std::vector<std::int32_t> starts_;
};

}  // namespace

std::vector<std::string> kindNames() {
    std::vector<std::string> names;
    for (const Detector& detector : detectors) names.emplace_back(detector.kind);
    return names;
}

std::vector<Hit> hits(std::string_view text) {
    if (text.empty()) return {};
    const icu::UnicodeString units = Text::toUtf16(text);
    Lines lines(units);
    std::set<std::pair<std::int64_t, std::string>> found;
    for (const Compiled& entry : compiled()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(entry.pattern->matcher(units, status));
        if (U_FAILURE(status)) continue;
        while (matcher->find(status) && U_SUCCESS(status)) {
            found.emplace(lines.lineOf(matcher->start(status)), entry.kind);
        }
    }
    std::vector<Hit> list;
    list.reserve(found.size());
    for (const auto& [line, kind] : found) list.push_back({kind, line});
    return list;
}

std::vector<std::string> kinds(std::string_view text) {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (const Hit& hit : hits(text))
        if (seen.insert(hit.kind).second) names.push_back(hit.kind);
    return names;
}

}  // namespace nivlet::SecretScan
