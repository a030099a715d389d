#include <sys/stat.h>

#include <cerrno>

#include "toolservers/PublishedPage.h"
#include "platform/BeneathFolder.h"
#include "platform/FileDescriptor.h"
#include "platform/Text.h"
#include "system/CanonicalPath.h"

namespace nivlet::PublishedPage {

namespace {

[[noreturn]] void refuse(Refusal::Case refusal) { throw Refusal(refusal); }

// The file's bytes, opened beneath the working folder: a link swapped in after the path was
// checked cannot lead outside (links that stay inside still work), a named pipe cannot block
// the read, and a file that grows after it was measured is still refused.
Bytes bytesBeneath(const std::string& root, const std::string& relative) {
    const FileDescriptor file(BeneathFolder::open(root, relative, BeneathFolder::Links::inside));
    if (file.get() < 0) {
        if (errno == EXDEV) refuse(Refusal::Case::outsideFolder);
        if (errno == ENOENT || errno == ENOTDIR) refuse(Refusal::Case::notFound);
        refuse(Refusal::Case::notText);
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) refuse(Refusal::Case::notText);
    if (!S_ISREG(info.st_mode)) refuse(Refusal::Case::notFound);
    if (static_cast<std::uint64_t>(info.st_size) > maxFileBytes) refuse(Refusal::Case::tooLarge);
    auto bytes = BeneathFolder::readUpTo(file.get(), maxFileBytes + 1);
    if (!bytes) refuse(Refusal::Case::notText);
    if (bytes->size() > maxFileBytes) refuse(Refusal::Case::tooLarge);
    return std::move(*bytes);
}

}  // namespace

std::string markdown(const Request& request, const std::optional<std::string>& cwd) {
    if (request.markdown) return *request.markdown;
    if (!request.path) refuse(Refusal::Case::nothing);
    if (!cwd || cwd->empty()) refuse(Refusal::Case::outsideFolder);

    // A working folder of "/" or the home folder would open every file of the reader to
    // whoever claims it; the agent can still send the text itself.
    const std::string root = canonicalPath(*cwd);
    if (root == "/" || root == canonicalPath(homeFolder())) refuse(Refusal::Case::outsideFolder);

    const std::string expanded = expandTilde(*request.path);
    const std::string file = canonicalPath(!expanded.empty() && expanded[0] == '/' ? expanded : root + "/" + expanded);
    const std::string prefix = root + "/";
    if (file.compare(0, prefix.size(), prefix) != 0) refuse(Refusal::Case::outsideFolder);

    const Bytes bytes = bytesBeneath(root, file.substr(prefix.size()));
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!Text::isValidUTF8(text)) refuse(Refusal::Case::notText);
    return std::string(text);
}

}  // namespace nivlet::PublishedPage
