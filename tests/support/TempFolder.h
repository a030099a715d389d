#pragma once

#include <filesystem>

namespace nivlet::test {

// A fresh private folder under the system's temporary folder, removed with its contents
// when the object goes away.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace nivlet::test
