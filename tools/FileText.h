#pragma once

// A whole file read by a command-line tool, or the reason it cannot be.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "Shown.h"

namespace nivlet::tools {

// The bytes of the file at `path`; a runtime_error naming the path and the reason otherwise
// (a folder is not read as an empty file).
inline std::string fileText(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) throw std::runtime_error(shown(path.string()) + ": is a folder");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(shown(path.string()) + ": " + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace nivlet::tools
