#pragma once

// The real PDFs the import benchmarks read (installed by scripts/install-deps), and the larger
// corpus of Debian documentation manuals the reader process is measured on file by file.

#include <zlib.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace nivlet::bench {

inline const std::vector<std::string>& realPdfs() {
    static const std::vector<std::string> files = [] {
        std::vector<std::string> found;
        for (const char* path : {"/usr/share/doc/gnuplot/gnuplot.pdf", "/usr/share/doc/python-reportlab-doc/reportlab-userguide.pdf",
                                 "/usr/share/doc/texlive-doc/latex/acmart/samples/sample-sigconf.pdf"})
            if (std::filesystem::exists(path)) found.push_back(path);
        return found;
    }();
    return files;
}

// The corpus, each file by its installed path: the files above, R's manuals and its 2,415-page
// reference manual (r-doc-pdf), the auto-multiple-choice manuals (LaTeX with many fonts), a
// Sphinx guide (ubuntu-packaging-guide-pdf) and gri's manual (gri-pdf-doc); the last two are
// installed compressed.
inline constexpr std::array<const char*, 16> corpusPaths{
    "/usr/share/doc/gnuplot/gnuplot.pdf",
    "/usr/share/doc/python-reportlab-doc/reportlab-userguide.pdf",
    "/usr/share/doc/texlive-doc/latex/acmart/samples/sample-sigconf.pdf",
    "/usr/share/R/doc/manual/R-FAQ.pdf",
    "/usr/share/R/doc/manual/R-admin.pdf",
    "/usr/share/R/doc/manual/R-data.pdf",
    "/usr/share/R/doc/manual/R-exts.pdf",
    "/usr/share/R/doc/manual/R-intro.pdf",
    "/usr/share/R/doc/manual/R-ints.pdf",
    "/usr/share/R/doc/manual/R-lang.pdf",
    "/usr/share/R/doc/manual/refman.pdf",
    "/usr/share/doc/auto-multiple-choice/auto-multiple-choice.en.pdf",
    "/usr/share/doc/auto-multiple-choice/auto-multiple-choice.fr.pdf",
    "/usr/share/doc/auto-multiple-choice/auto-multiple-choice.ja.pdf",
    "/usr/share/doc/ubuntu-packaging-guide-pdf/ubuntu-packaging-guide.pdf.gz",
    "/usr/share/doc/gri/gri.pdf.gz",
};

// A readable PDF path for a corpus file: the file itself, or a compressed one unpacked once
// into `folder`; empty when it is not installed or cannot be unpacked.
inline std::string corpusFile(const std::string& installed, const std::filesystem::path& folder) {
    if (!std::filesystem::exists(installed)) return {};
    if (!installed.ends_with(".gz")) return installed;
    const auto unpacked = folder / std::filesystem::path(installed).stem();
    if (std::filesystem::exists(unpacked)) return unpacked.string();
    gzFile in = gzopen(installed.c_str(), "rb");
    if (!in) return {};
    std::ofstream out(unpacked, std::ios::binary);
    char chunk[1 << 16];
    int read = 0;
    while ((read = gzread(in, chunk, sizeof chunk)) > 0) out.write(chunk, read);
    const bool closed = gzclose(in) == Z_OK;
    const bool complete = read == 0 && closed && out.good();
    out.close();
    if (complete) return unpacked.string();
    std::filesystem::remove(unpacked);
    return {};
}

}  // namespace nivlet::bench
