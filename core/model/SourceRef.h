#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "model/CitedFile.h"
#include "platform/EnumCoder.h"
#include "platform/UUID.h"

namespace nivlet {

// Where a statement comes from — lines of a file in a linked folder, or one passage (block) of
// a library document — with the quoted words and the verdict of checking them.
struct SourceRef {
    enum class QuoteKind { code, comment, doc };

    struct Passage {
        std::string file;                  // the name the document was offered under
        std::optional<UUID> document;
        std::optional<std::string> title;
        std::string block;                 // a block id

        auto fields() const { return std::tie(file, document, title, block); }
        bool operator==(const Passage& other) const { return Record::same(*this, other); }
        ordered_json toJson() const;
        static Passage fromJson(const ordered_json& value);
    };

    struct OutsideFolder : NoValues {};
    struct NotInCopy : NoValues {};
    struct NoSuchLines {
        std::int64_t fileLines = 0;
        auto fields() const { return std::tie(fileLines); }
    };
    struct TooWide : NoValues {};
    struct TooShort : NoValues {};
    struct NotAtLines {
        std::int64_t found = 0;  // the line, from 1, that holds the quote
        auto fields() const { return std::tie(found); }
    };
    struct NotInFile : NoValues {};
    struct DocumentNotRead : NoValues {};
    struct NoSuchBlock : NoValues {};
    struct NotAtBlock {
        std::string found;  // the id of the block that holds the quote
        auto fields() const { return std::tie(found); }
    };
    struct NotInDocument : NoValues {};
    struct DocumentByLine : NoValues {};

    // Why a check failed.
    struct Failure : TaggedUnion<OutsideFolder, NotInCopy, NoSuchLines, TooWide, TooShort, NotAtLines, NotInFile,
                                 DocumentNotRead, NoSuchBlock, NotAtBlock, NotInDocument, DocumentByLine> {
        using TaggedUnion::TaggedUnion;

        // The user-facing sentence.
        std::string message() const;
        // Whether the cited lines may still be shown beside the message.
        bool mayShowLines() const;

        bool operator==(const Failure& other) const { return Record::same(*this, other); }
        ordered_json toJson() const;
        static Failure fromJson(const ordered_json& value);
    };

    struct Unchecked : NoValues {};
    struct Passed {
        QuoteKind kind = QuoteKind::code;
        auto fields() const { return std::tie(kind); }
    };
    struct Failed {
        Failure failure;
        auto fields() const { return std::tie(failure); }
    };

    // The verdict of the citation check.
    struct Check : TaggedUnion<Unchecked, Passed, Failed> {
        using TaggedUnion::TaggedUnion;
        bool operator==(const Check& other) const { return Record::same(*this, other); }
        ordered_json toJson() const;
        static Check fromJson(const ordered_json& value);
    };

    std::string path;          // folder-relative once checked; empty for a passage reference
    std::int64_t from = 0;     // first cited line from 1; 0 for a passage reference
    std::int64_t to = 0;       // last cited line, inclusive
    std::string quote;
    Check check;
    std::optional<Passage> passage;
    std::optional<CitedFile> file;

    SourceRef() = default;
    // A file reference.
    SourceRef(std::string path, std::int64_t from, std::int64_t to, std::string quote, Check check,
              std::optional<CitedFile> file = std::nullopt)
        : path(std::move(path)), from(from), to(to), quote(std::move(quote)), check(std::move(check)),
          file(std::move(file)) {}
    // A passage reference.
    SourceRef(Passage passage, std::string quote, Check check)
        : quote(std::move(quote)), check(std::move(check)), passage(std::move(passage)) {}

    // The place as shown to readers and in prompts.
    std::string location() const;

    auto fields() const { return std::tie(path, from, to, quote, check, passage, file); }
    bool operator==(const SourceRef& other) const { return Record::same(*this, other); }

    ordered_json toJson() const;
    static SourceRef fromJson(const ordered_json& value);
};

std::string_view label(SourceRef::QuoteKind kind);

template <>
struct EnumNames<SourceRef::QuoteKind> {
    static constexpr std::array<std::string_view, 3> names{"code", "comment", "doc"};
};

}  // namespace nivlet
