#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/Error.h"

namespace nivlet {

// Why a folder may not be linked, in the words the reader sees.
class FolderError : public Error {
public:
    enum class Case { tooBroad, notLocal, notFound, notReachable, notAFolder, notAllowed, empty, tooMany, keptFromModels };

    static FolderError tooBroad(std::string message) { return FolderError(Case::tooBroad, std::move(message)); }
    static FolderError notLocal() { return FolderError(Case::notLocal, "Folders on this computer only"); }
    static FolderError notFound() { return FolderError(Case::notFound, "Folder not found"); }
    static FolderError notReachable() { return FolderError(Case::notReachable, "Folder not reachable. Is its drive connected?"); }
    static FolderError notAFolder() { return FolderError(Case::notAFolder, "Not a folder"); }
    static FolderError notAllowed() { return FolderError(Case::notAllowed, "Not allowed to read this folder"); }
    static FolderError empty() { return FolderError(Case::empty, "Nothing to read in this folder"); }
    static FolderError tooMany();
    // A system folder, or one inside a key store or sign-in folder.
    static FolderError keptFromModels(std::string message) { return FolderError(Case::keptFromModels, std::move(message)); }

    Case kind() const { return case_; }
    bool operator==(const FolderError& other) const { return case_ == other.case_ && message() == other.message(); }

private:
    FolderError(Case c, std::string message) : Error(std::move(message)), case_(c) {}
    Case case_;
};

// The state of a linked folder, with the line shown beside it.
struct FolderStatus {
    enum class State { ready, missing, notReachable, notAllowed, empty, tooLarge };

    State state = State::ready;
    std::int64_t files = 0;       // files the walk took
    std::int64_t unreadable = 0;  // entries the walk could not read
    std::int64_t codeFiles = 0;   // taken files that are code

    bool operator==(const FolderStatus&) const = default;

    bool canRun() const { return state == State::ready; }
    // At least half of the files are code.
    bool mostlyCode() const { return codeFiles > 0 && codeFiles * 2 >= files; }
    std::string line() const;
    // "3 folders could not be read", or nothing.
    std::vector<std::string> notes() const;

    // Whether the last component of `path` names a code file (source, build or config file).
    static bool isCode(const std::string& path);
};

// A folder that may be linked: its resolved path and the number of files its walk took.
struct LinkedFolder {
    std::string path;
    std::int64_t files = 0;
    bool operator==(const LinkedFolder&) const = default;
};

namespace FolderCheck {

// The most files a linked folder is walked for.
inline constexpr std::int64_t maxFiles = 5000;

// Whether the folder the reader typed or chose may be linked; the folder to store. Throws
// FolderError for every refusal, Cancelled when `stop` is requested during the walk.
LinkedFolder attach(const std::string& path, std::stop_token stop = {});

// The state of a linked folder. Never throws.
FolderStatus status(const std::string& path);

// The refusal of a resolved folder path for what it is (a whole disk, the home folder or a
// folder holding it, the Library folder, a system folder, a key store or sign-in folder or a
// folder inside one), or nothing when it may be linked. `home` is the home folder.
std::optional<FolderError> refusal(const std::string& resolved, const std::string& home);

}  // namespace FolderCheck

}  // namespace nivlet
