#include "citations/RegularFile.h"

#include <fcntl.h>

#include "platform/BeneathFolder.h"
#include "platform/FileDescriptor.h"

namespace nivlet {

std::optional<Bytes> readRegularFile(const std::string& path, std::uint64_t maxBytes) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0) return std::nullopt;
    return BeneathFolder::readRegularFile(file.get(), maxBytes);
}

}  // namespace nivlet
