#pragma once

// The real PDFs the import benchmarks read (installed by scripts/install-deps) and the wall
// clock they are timed by.

#include <chrono>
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

inline double secondsSince(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace nivlet::bench
