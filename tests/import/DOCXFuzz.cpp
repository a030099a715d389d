// libFuzzer target: any bytes as a Word package. A read may refuse the bytes with an
// ImportError; anything else (a crash, a leak, another exception, unbounded work) is a fault.

#include <cstddef>
#include <cstdint>
#include <string>

#include "import/DOCXImporter.h"
#include "import/ImportError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        nivlet::DOCXImporter::read(std::string(reinterpret_cast<const char*>(data), size), "fuzz.docx");
    } catch (const nivlet::ImportError&) {
    }
    return 0;
}
