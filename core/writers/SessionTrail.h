#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/Date.h"

namespace nivlet {

// What a model has done and is doing while it works on a page, as the reader sees it: timed
// steps (starting, thinking, each tool, writing) with the rules that decide when a step begins
// and which thoughts were too brief to keep, labels for the step under way and for finished
// ones, and totals. A plain value: the page writer keeps it under its lock and hands out copies.
struct SessionTrail {
    // A tool as the reader is told of it, judged by the tool's own name.
    struct Tool {
        struct ReadFile {
            std::optional<std::string> path;  // shortened
            bool operator==(const ReadFile&) const = default;
        };
        struct SearchFiles {
            std::optional<std::string> pattern;
            bool operator==(const SearchFiles&) const = default;
        };
        struct SearchLibrary {
            std::optional<std::string> query;
            bool operator==(const SearchLibrary&) const = default;
        };
        struct SearchWeb {
            std::optional<std::string> query;
            bool operator==(const SearchWeb&) const = default;
        };
        struct Other {
            std::string name;  // the tool's, or its server's
            bool operator==(const Other&) const = default;
        };
        struct ReadDocument {
            bool operator==(const ReadDocument&) const = default;
        };
        struct ListFiles {
            bool operator==(const ListFiles&) const = default;
        };
        struct ListDocuments {
            bool operator==(const ListDocuments&) const = default;
        };
        struct Command {
            bool operator==(const Command&) const = default;
        };
        struct ReadWeb {
            bool operator==(const ReadWeb&) const = default;
        };
        using Case = std::variant<ReadFile, SearchFiles, SearchLibrary, SearchWeb, Other, ReadDocument, ListFiles,
                                  ListDocuments, Command, ReadWeb>;
        Case value;
        bool operator==(const Tool&) const = default;

        // From a call's name as the back-end reports it ("mcp__library__read_file", "Read") and
        // its detail (the path, pattern, query … it was given).
        static Tool named(const std::string& name, const std::optional<std::string>& detail);
        // The label while it runs ("Reading receipts.py") and once it is done ("worker/receipts.py").
        std::string live() const;
        std::string past() const;
    };

    struct Kind {
        struct Starting {
            std::optional<std::int64_t> servers;  // tool servers the back-end reached, once known
            bool operator==(const Starting&) const = default;
        };
        struct Thinking {
            bool operator==(const Thinking&) const = default;
        };
        struct Writing {
            bool operator==(const Writing&) const = default;
        };
        using Case = std::variant<Starting, Tool, Thinking, Writing>;
        Case value;
        bool operator==(const Kind&) const = default;
    };

    struct Step {
        std::int64_t id = 0;
        Kind kind;
        Date at = 0;
        std::optional<Date> end;
        bool operator==(const Step&) const = default;

        std::optional<double> duration() const;
    };

    struct Counts {
        std::int64_t files = 0;      // distinct files read
        std::int64_t documents = 0;  // library documents read
        std::int64_t searches = 0;   // of files, the library and the web
        bool operator==(const Counts&) const = default;
    };

    // A thought shorter than this (seconds) is dropped when the next step begins.
    static constexpr double briefThought = 2;

    std::vector<Step> steps;  // oldest first; never empty
    std::optional<Date> finished;
    std::int64_t minted = 1;  // the id of the next step

    // One step: starting, under way since `at`.
    explicit SessionTrail(Date at);
    bool operator==(const SessionTrail&) const = default;

    void started(std::optional<std::int64_t> servers, Date at);
    void thinking(Date at);
    void tool(Tool tool, Date at);
    void writing(Date at);
    void finish(Date at);

    // The step under way; nothing once finished.
    std::optional<Step> current() const;
    bool isWriting() const;
    Date startedAt() const { return steps.front().at; }
    std::int64_t tools() const;
    Counts counts() const;

private:
    void begin(Kind::Case kind, Date at);
};

}  // namespace nivlet
