#pragma once

#include <string>
#include <string_view>

#include "platform/Error.h"

namespace nivlet::AgentLibrary {

// Edits one edit_document call may carry.
inline constexpr std::size_t maxEdits = 40;
// Characters (user-perceived) of block text one get_document reply carries.
inline constexpr std::size_t readingLimit = 60000;
// Levels a folder path may have when folders are made.
inline constexpr std::size_t folderDepth = 3;

// Why an agent tool call cannot be served; `message()` is the sentence the agent reads,
// which tells it what to call or give instead.
class Refusal : public Error {
public:
    enum class Case { noProject, noFolder, noDocument, notProposed, tooDeep, nameNeeded, noEdits, tooManyEdits,
                      stillWriting };

    static Refusal noProject(std::string name) { return {Case::noProject, std::move(name)}; }
    static Refusal noFolder(std::string path) { return {Case::noFolder, std::move(path)}; }
    static Refusal noDocument(std::string id) { return {Case::noDocument, std::move(id)}; }
    static Refusal notProposed(std::string reason) { return {Case::notProposed, std::move(reason)}; }
    static Refusal tooDeep() { return {Case::tooDeep, {}}; }
    static Refusal nameNeeded() { return {Case::nameNeeded, {}}; }
    static Refusal noEdits() { return {Case::noEdits, {}}; }
    static Refusal tooManyEdits() { return {Case::tooManyEdits, {}}; }
    static Refusal stillWriting() { return {Case::stillWriting, {}}; }

    Case refusalCase() const noexcept { return case_; }
    // The name, path, id or reason the case carries; empty for the others.
    const std::string& text() const noexcept { return text_; }

    bool operator==(const Refusal& other) const { return case_ == other.case_ && text_ == other.text_; }

private:
    Refusal(Case refusalCase, std::string text);
    static std::string sentence(Case refusalCase, std::string_view text);

    Case case_;
    std::string text_;
};

}  // namespace nivlet::AgentLibrary
