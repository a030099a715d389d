#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "model/SourceRecord.h"

namespace nivlet {

// A snapshot of a cited file, taken when a file reference passed its check.
struct CitedFile {
    SourceRecord record;
    std::vector<std::string> lines;      // the cited lines as read during the check
    std::int64_t places = 0;             // how many places in the file hold the cited lines
    std::optional<std::string> original; // the document file the text was extracted from, folder-relative

    CitedFile() = default;
    CitedFile(SourceRecord record, std::vector<std::string> lines, std::int64_t places,
              std::optional<std::string> original)
        : record(std::move(record)), lines(std::move(lines)), places(places), original(std::move(original)) {}

    auto fields() const { return std::tie(record, lines, places, original); }
    bool operator==(const CitedFile& other) const { return Record::same(*this, other); }

    ordered_json toJson() const;
    static CitedFile fromJson(const ordered_json& value);
};

}  // namespace nivlet
