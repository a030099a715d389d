#pragma once

#include <string>

#include "platform/Error.h"

namespace nivlet {

// Why a file, a text or a page could not become a document; `what()` is the sentence the
// reader sees.
class ImportError : public Error {
public:
    enum class Case { unsupported, unreadable, empty, protected_, tooLarge };

    // A file whose extension (lower-cased) no reader takes. The name and the extension are
    // kept, and shown, with bytes that are not UTF-8 escaped (Text::withBytesEscaped).
    static ImportError unsupported(std::string extension);
    // A file (named with its extension) whose bytes could not be read or decoded.
    static ImportError unreadable(std::string fileName);
    static ImportError empty();
    static ImportError protected_();
    static ImportError tooLarge();

    Case errorCase() const noexcept { return case_; }
    // The extension of `unsupported`, the file name of `unreadable`, else empty.
    const std::string& payload() const noexcept { return payload_; }

    bool operator==(const ImportError& other) const { return case_ == other.case_ && payload_ == other.payload_; }

private:
    ImportError(Case errorCase, std::string payload, std::string message);

    Case case_;
    std::string payload_;
};

}  // namespace nivlet
