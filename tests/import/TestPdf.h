#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/Bytes.h"

namespace nivlet::testing {

// Writes tiny PDFs with exact content streams for the tests. Objects are given in PDF syntax and
// may refer to earlier ones by the reference text the writer returned ("5 0 R").
class TestPdf {
public:
    TestPdf();
    ~TestPdf();

    // An indirect object; returns its reference.
    std::string object(const std::string& syntax);
    // A stream with the given dictionary entries (without "<<" ">>") and data; returns its reference.
    std::string stream(const std::string& entries, const std::string& data);
    // A page drawing `content` with `resources` (a dictionary in PDF syntax); `extra` adds page
    // entries such as "/Rotate 90" or "/CropBox [...]".
    void page(const std::string& content, const std::string& resources, const std::string& mediaBox = "[0 0 612 792]",
              const std::string& extra = "");

    // The reference of the page added `index`-th (from 0).
    std::string pageReference(int index) const;
    // Sets an entry of the document catalog (such as "/Outlines") or of the document
    // information (such as "/Title") to an object in PDF syntax.
    void catalog(const std::string& key, const std::string& syntax);
    void info(const std::string& key, const std::string& syntax);

    // The file; with a user password it is encrypted (AES-256) and opens locked without it.
    Bytes bytes(const std::optional<std::string>& userPassword = std::nullopt) const;

    // "<< /Font << /F1 ... >> >>" for the standard fonts named (resource name → base font).
    static std::string standardFonts(std::initializer_list<std::pair<const char*, const char*>> fonts);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace nivlet::testing
