#pragma once

// Small Word packages written in the tests: ZIP archives (through libzip) of the parts given,
// with the boilerplate a package needs around a body.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace nivlet::test {

// A ZIP archive of these entries, in this order (a name ending in "/" is a folder; content
// starting with "@link:" makes a symbolic link to the rest).
std::string zipOf(const std::vector<std::pair<std::string, std::string>>& entries, bool compress = true);

// The archive with the uncompressed size it declares for `entry` (in its local header and its
// central directory) replaced by `declared`.
std::string declaringSize(std::string zip, const std::string& entry, std::uint32_t declared);

// The archive with every entry named `from` renamed `to` (of the same length), which libzip
// would not write itself: two entries of one name.
std::string renamingEntry(std::string zip, const std::string& from, const std::string& to);

// A main document part with this body content, the WordprocessingML namespaces declared
// (w:, r:, wp:, pic:, a:, mc:).
std::string documentXML(const std::string& body);

// The parts of a package: "_rels/.rels" naming word/document.xml, the document with this
// body, and `extra` parts by path (an extra part of the same path replaces the default one).
std::vector<std::pair<std::string, std::string>> docxParts(const std::string& body,
                                                           const std::map<std::string, std::string>& extra = {});
std::string docxOf(const std::string& body, const std::map<std::string, std::string>& extra = {});

// A styles part holding these style elements, and a numbering part holding these definitions.
std::string stylesXML(const std::string& styles);
std::string numberingXML(const std::string& definitions);
// The relationships of the main part: id to target.
std::string relationshipsXML(const std::map<std::string, std::string>& targets);

}  // namespace nivlet::test
