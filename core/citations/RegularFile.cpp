#include "citations/RegularFile.h"

#include "platform/BeneathFolder.h"
#include "platform/FileDescriptor.h"

namespace nivlet {

std::optional<Bytes> readRegularFile(const std::string& path, std::uint64_t maxBytes) {
    struct stat status {};
    const FileDescriptor file(BeneathFolder::openRegularFile(path, status));
    if (!file.open()) return std::nullopt;
    return BeneathFolder::readRegularFile(file.get(), maxBytes);
}

}  // namespace nivlet
