#pragma once

// The real PDFs the import benchmarks read (installed by scripts/install-deps).

#include <filesystem>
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

}  // namespace nivlet::bench
