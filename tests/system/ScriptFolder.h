#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "support/TempFolder.h"

namespace nivlet {

// A test's temporary folder with helpers to put files and small shell scripts in it.
class ScriptFolder : public test::TempFolder {
public:
    // Writes `text` to the file at `name` (folders made as needed) with access bits `mode`.
    std::filesystem::path write(const std::string& name, std::string_view text, mode_t mode = 0644) const {
        auto file = path() / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        ::chmod(file.c_str(), mode);
        return file;
    }

    // An executable shell script at `name` that runs `body`.
    std::filesystem::path script(const std::string& name, std::string_view body) const {
        return write(name, "#!/bin/sh\n" + std::string(body) + "\n", 0755);
    }
};

}  // namespace nivlet
