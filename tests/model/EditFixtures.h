#pragma once

// Small documents for the edit, revision and proposal tests.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "model/BlockEdit.h"
#include "model/Document.h"

namespace nivlet::edit_fixtures {

inline Block para(std::string text, std::string id = "") {
    return Block(std::move(id), Block::Kind::paragraph(), {nivlet::Run(std::move(text))});
}

// A document whose blocks have the given ids, each a paragraph reading "text of <id>".
inline Document documentWith(const std::vector<std::string>& ids) {
    Document d;
    d.title = "T";
    for (const std::string& id : ids) d.blocks.push_back(para("text of " + id, id));
    return d;
}

// b1 … bN.
inline Document numbered(int count) {
    std::vector<std::string> ids;
    for (int i = 1; i <= count; ++i) ids.push_back("b" + std::to_string(i));
    return documentWith(ids);
}

inline std::vector<std::string> ids(const Document& d) {
    std::vector<std::string> out;
    for (const Block& b : d.blocks) out.push_back(b.id);
    return out;
}

inline Claim spanClaim(std::string id, std::string block) {
    return Claim(std::move(id), Claim::TextSpan{std::move(block), 0, 4}, false, {});
}

inline Claim rowClaim(std::string id, std::string block) {
    return Claim(std::move(id), Claim::Row{std::move(block), 0}, true, {});
}

inline std::vector<std::string> claimIDs(const Document& d) {
    std::vector<std::string> out;
    if (d.claims)
        for (const Claim& c : *d.claims) out.push_back(c.id);
    return out;
}

// Runs `body` and returns the edit failure it throws (failing the test when it throws none).
template <class Body>
std::optional<BlockEdit::Failure> failureOf(Body body) {
    try {
        body();
    } catch (const BlockEdit::Failure& f) {
        return f;
    }
    ADD_FAILURE() << "no failure thrown";
    return std::nullopt;
}

}  // namespace nivlet::edit_fixtures
