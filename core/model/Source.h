#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "model/SourceRecord.h"
#include "platform/EnumCoder.h"

namespace nivlet {

// Where a document's content came from.
struct Source {
    enum class Kind { selection, file, web, paste, research };

    Kind kind = Kind::paste;
    std::optional<std::string> app;           // the application the content came from
    std::optional<std::string> url;           // the URL's absolute string (web address or file location)
    std::optional<bool> partial;              // the document holds only part of its source
    std::optional<SourceRecord> record;       // the source file at import

    Source() = default;
    explicit Source(Kind kind, std::optional<std::string> app = std::nullopt, std::optional<std::string> url = std::nullopt,
                    std::optional<bool> partial = std::nullopt)
        : kind(kind), app(std::move(app)), url(std::move(url)), partial(partial) {}

    bool isPartial() const { return partial.value_or(false); }

    auto fields() const { return std::tie(kind, app, url, partial, record); }
    bool operator==(const Source& other) const { return Record::same(*this, other); }

    ordered_json toJson() const;
    static Source fromJson(const ordered_json& value);
};

template <>
struct EnumNames<Source::Kind> {
    static constexpr std::array<std::string_view, 5> names{"selection", "file", "web", "paste", "research"};
};

}  // namespace nivlet
