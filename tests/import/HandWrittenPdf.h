#pragma once

// PDFs written object by object, for shapes a PDF library will not write (objects that name each
// other in a loop, a page tree naming one page a million times). The tests and the benchmarks
// use them.

#include <cstddef>
#include <string>
#include <vector>

namespace nivlet::testing {

// The objects as given (object k + 1 is objects[k], object 1 the catalog), with their
// cross-reference table.
inline std::string handWrittenPdf(const std::vector<std::string>& objects) {
    std::string file = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t k = 0; k < objects.size(); ++k) {
        offsets.push_back(file.size());
        file += std::to_string(k + 1) + " 0 obj\n" + objects[k] + "\nendobj\n";
    }
    const std::size_t xref = file.size();
    file += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        const std::string number = std::to_string(offset);
        file += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    file += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
    return file;
}

// One page of Helvetica as F1 drawing `content` (an uncompressed stream, or one whose `filter`
// entry such as "/Filter /FlateDecode" says how it is written); `catalogEntries` join the
// catalog, and `more` objects follow the four, numbered from 5.
inline std::string onePagePdf(const std::string& content, const std::string& filter = "",
                              const std::string& catalogEntries = "", const std::vector<std::string>& more = {}) {
    std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R " + catalogEntries + " >>",
        "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
        " /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " " + filter + " >>\nstream\n" + content + "\nendstream",
    };
    objects.insert(objects.end(), more.begin(), more.end());
    return handWrittenPdf(objects);
}

// A page whose outline has two items, each with two children, where the top items
// (`siblingsLoop`) or the first item's children name each other as the next.
inline std::string loopingOutlinePdf(bool siblingsLoop) {
    const std::string dest = " /Dest [3 0 R /Fit] >>";
    return onePagePdf("BT /F1 12 Tf 72 700 Td (The keeper wrote down every tide.) Tj ET", "", "/Outlines 5 0 R",
                      {"<< /Type /Outlines /First 6 0 R /Last 7 0 R /Count 2 >>",
                       "<< /Title (One) /Parent 5 0 R /Next 7 0 R /First 8 0 R /Last 9 0 R" + dest,
                       std::string("<< /Title (Two) /Parent 5 0 R ") + (siblingsLoop ? "/Next 6 0 R" : "") + dest,
                       "<< /Title (One A) /Parent 6 0 R /Next 9 0 R" + dest,
                       std::string("<< /Title (One B) /Parent 6 0 R ") + (siblingsLoop ? "" : "/Next 8 0 R") + dest});
}

// A page content that shows a line, saves the graphics state `saves` times without restoring
// it, and shows another line.
inline std::string saveFloodContent(int saves) {
    std::string content = "BT /F1 12 Tf 72 700 Td (Before the flood of saves.) Tj ET\n";
    content.reserve(content.size() + std::size_t(saves) * 2 + 64);
    for (int k = 0; k < saves; ++k) content += "q\n";
    return content + "BT /F1 12 Tf 72 650 Td (After the flood.) Tj ET";
}

}  // namespace nivlet::testing
