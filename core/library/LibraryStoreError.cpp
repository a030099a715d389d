#include "library/LibraryStoreError.h"

#include <cstdlib>

namespace nivlet {

LibraryStoreError LibraryStoreError::sqlite(std::int32_t code, std::string message) {
    LibraryStoreError error(Case::sqlite, "Library database error " + std::to_string(code) + ": " + message);
    error.code_ = code;
    error.text_ = std::move(message);
    return error;
}

LibraryStoreError LibraryStoreError::newerSchema(std::int64_t found, std::int64_t supported) {
    LibraryStoreError error(Case::newerSchema, "The library was saved by a newer version of Nivlet");
    error.found_ = found;
    error.supported_ = supported;
    return error;
}

LibraryStoreError LibraryStoreError::unreadableDocument(const UUID& id) {
    LibraryStoreError error(Case::unreadableDocument, "The document could not be read");
    error.document_ = id;
    return error;
}

LibraryStoreError LibraryStoreError::unreadableFile(const std::filesystem::path& copies) {
    const char* home = std::getenv("HOME");
    LibraryStoreError error(Case::unreadableFile,
                            "The library cannot be read and is left as it was. Dated copies, if any: " +
                                abbreviatingHome(copies, home != nullptr ? home : ""));
    error.copies_ = copies;
    return error;
}

bool LibraryStoreError::operator==(const LibraryStoreError& other) const {
    if (case_ != other.case_) return false;
    switch (case_) {
        case Case::sqlite: return code_ == other.code_ && text_ == other.text_;
        case Case::newerSchema: return found_ == other.found_ && supported_ == other.supported_;
        case Case::unreadableDocument: return document_ == other.document_;
        case Case::unreadableFile: return copies_ == other.copies_;
    }
    return false;
}

std::string LibraryStoreError::abbreviatingHome(const std::filesystem::path& path, std::string_view home) {
    std::string text = path.string();
    while (home.size() > 1 && home.back() == '/') home.remove_suffix(1);
    if (home.empty() || home == "/") return text;
    if (text == home) return "~";
    if (text.size() > home.size() && text.compare(0, home.size(), home) == 0 && text[home.size()] == '/')
        return "~" + text.substr(home.size());
    return text;
}

}  // namespace nivlet
