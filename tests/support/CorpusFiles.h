#pragma once

// Reading the real documents of Debian's documentation packages that tests and benchmarks
// take as inputs nobody on the team wrote. Header-only, so the benchmarks share it.

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace nivlet::test {

// The whole file; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The decompressed text of a gzip file; empty when it cannot be read.
inline std::string gunzip(const std::filesystem::path& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) return {};
    std::string out;
    char buffer[1 << 16];
    int n = 0;
    while ((n = gzread(file, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    gzclose(file);
    return out;
}

// A documentation file as text, whether it is shipped compressed (".gz") or not.
inline std::string readDocumentation(const std::filesystem::path& path) {
    return path.extension() == ".gz" ? gunzip(path) : readFile(path);
}

// The GitHub Flavored Markdown reference text with its numbered examples, as Debian's cmark-gfm
// package ships it (the package names the file after the standard it describes); empty when
// the package is missing.
inline std::string gfmReferenceText() { return gunzip("/usr/share/doc/cmark-gfm/spec.txt.gz"); }

// The reStructuredText sources of Python's documentation (Debian's python3-doc), in path order;
// empty when the package is missing.
inline std::vector<std::filesystem::path> pythonDocumentationSources() {
    const std::filesystem::path root = "/usr/share/doc/python3-doc/html/_sources";
    std::vector<std::filesystem::path> files;
    if (!std::filesystem::is_directory(root)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().extension() == ".txt") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace nivlet::test
