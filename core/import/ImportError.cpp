#include "import/ImportError.h"

#include <utility>

#include "platform/Text.h"

namespace nivlet {

ImportError::ImportError(Case errorCase, std::string payload, std::string message)
    : Error(std::move(message)), case_(errorCase), payload_(std::move(payload)) {}

ImportError ImportError::unsupported(std::string extension) {
    extension = Text::withBytesEscaped(extension);
    std::string message = "Can't open ." + extension + " files yet";
    return ImportError(Case::unsupported, std::move(extension), std::move(message));
}

ImportError ImportError::unreadable(std::string fileName) {
    fileName = Text::withBytesEscaped(fileName);
    std::string message = "Couldn't read " + fileName;
    return ImportError(Case::unreadable, std::move(fileName), std::move(message));
}

ImportError ImportError::empty() { return ImportError(Case::empty, "", "No readable text"); }

ImportError ImportError::protected_() {
    return ImportError(Case::protected_, "", "Can't open password-protected files");
}

ImportError ImportError::tooLarge() { return ImportError(Case::tooLarge, "", "Too large to open"); }

}  // namespace nivlet
