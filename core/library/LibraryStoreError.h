#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/Error.h"
#include "platform/UUID.h"

namespace nivlet {

// The one error type of the library store; `what()` is the sentence the reader sees.
class LibraryStoreError : public Error {
public:
    enum class Case { sqlite, newerSchema, unreadableDocument, unreadableFile };

    // An SQLite call failed; `code` is its extended result code.
    static LibraryStoreError sqlite(std::int32_t code, std::string message);
    // The file's schema version is above the highest this build knows.
    static LibraryStoreError newerSchema(std::int64_t found, std::int64_t supported);
    // A stored document body could not be decoded.
    static LibraryStoreError unreadableDocument(const UUID& id);
    // The library file is damaged or not a database; `copies` is the Backups folder.
    static LibraryStoreError unreadableFile(const std::filesystem::path& copies);

    Case kind() const { return case_; }
    std::int32_t code() const { return code_; }
    const std::string& sqliteMessage() const { return text_; }
    std::int64_t found() const { return found_; }
    std::int64_t supported() const { return supported_; }
    const UUID& document() const { return document_; }
    const std::filesystem::path& copies() const { return copies_; }

    // The primary result code (the low byte of an extended code); 0 for other cases.
    int primaryCode() const { return case_ == Case::sqlite ? (code_ & 0xff) : 0; }

    bool operator==(const LibraryStoreError& other) const;

    // `path` with the home folder at its start written as "~".
    static std::string abbreviatingHome(const std::filesystem::path& path, std::string_view home);

private:
    LibraryStoreError(Case c, std::string sentence) : Error(std::move(sentence)), case_(c) {}

    Case case_;
    std::int32_t code_ = 0;
    std::string text_;
    std::int64_t found_ = 0;
    std::int64_t supported_ = 0;
    UUID document_;
    std::filesystem::path copies_;
};

}  // namespace nivlet
