#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/PdfContentParser.h"

namespace nivlet::pdf_content_parser_test {
namespace {

// Writes each operator as "op(operand operand …)": numbers as written by %g, names with "/",
// strings in brackets with their bytes, arrays in square brackets, anything else as "?".
class Recorder : public PdfContentHandler {
public:
    explicit Recorder(std::size_t stopAfter = SIZE_MAX) : stopAfter_(stopAfter) {}

    bool onOperator(std::string_view op, const std::vector<PdfOperand>& operands) override {
        std::string line = std::string(op) + "(";
        for (std::size_t i = 0; i < operands.size(); ++i) line += (i ? " " : "") + written(operands[i]);
        calls.push_back(line + ")");
        return calls.size() < stopAfter_;
    }

    std::vector<std::string> calls;

private:
    static std::string written(const PdfOperand& operand) {
        switch (operand.kind) {
        case PdfOperand::Kind::number: {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%g", operand.number);
            return buffer;
        }
        case PdfOperand::Kind::name: return "/" + operand.text;
        case PdfOperand::Kind::string: return "<" + operand.text + ">";
        case PdfOperand::Kind::array: {
            std::string out = "[";
            for (std::size_t i = 0; i < operand.items.size(); ++i) out += (i ? " " : "") + written(operand.items[i]);
            return out + "]";
        }
        case PdfOperand::Kind::other: return "?";
        }
        return "?";
    }

    std::size_t stopAfter_;
};

std::vector<std::string> walked(std::string_view content) {
    Recorder recorder;
    PdfContentParser::walk(content, recorder);
    return recorder.calls;
}

using Calls = std::vector<std::string>;

TEST(PdfContentParserTest, OperatorsWithTheirOperands) {
    const struct {
        std::string content;
        Calls calls;
    } cases[] = {
        {"BT /F1 12 Tf 72 700.5 Td (Hi) Tj ET", {"BT()", "Tf(/F1 12)", "Td(72 700.5)", "Tj(<Hi>)", "ET()"}},
        {"+1 -2 .5 -.25 4. cm", {"cm(1 -2 0.5 -0.25 4)"}},
        // Malformed numbers, true, false and null are values, not operators.
        {"1..2 --3 true null 7 w", {"w(? ? ? ? 7)"}},
        // Escapes, balanced parentheses, octal codes, continued lines; any end of line is "\n".
        {"(a\\(b\\)c) Tj (x(y)z) Tj (\\101\\1010\\7) Tj (one\\\ntwo) Tj (cr\r\nlf) Tj (\\q) Tj",
         {"Tj(<a(b)c>)", "Tj(<x(y)z>)", "Tj(<AA0\a>)", "Tj(<onetwo>)", "Tj(<cr\nlf>)", "Tj(<q>)"}},
        {"<41 42 4> Tj <> Tj", {"Tj(<AB@>)", "Tj(<>)"}},
        {"/A#20B /C#2 Do", {"Do(/A B /C#2)"}},
        // One level of arrays is kept; deeper arrays and dictionaries read as "?".
        {"[(A) -250 (B) [1] <</K 1>>] TJ", {"TJ([<A> -250 <B> ? ?])"}},
        {"/Span <</ActualText (x) /Nested <</A [1 2]>> >> BDC EMC", {"BDC(/Span ?)", "EMC()"}},
        {"% a comment Tj\n1 w %another\n", {"w(1)"}},
        // An operator closes an array or dictionary left open; stray closers are ignored.
        {"[(A) 1 TJ 2 w", {"TJ([<A> 1])", "w(2)"}},
        {"<</A 1 BDC ] >> 3 w", {"BDC(?)", "w(3)"}},
    };
    for (const auto& c : cases) EXPECT_EQ(walked(c.content), c.calls) << c.content;
}

TEST(PdfContentParserTest, InlineImageDataIsPassedOver) {
    // The data holds operator-like bytes and an "EI" inside a word; only "EI" between white space
    // and white space, a delimiter or the end closes it.
    const char bytes[] = "Tj (x) EIx \0\xff BT";
    const std::string data(bytes, sizeof bytes - 1);
    const std::string content = "q BI /W 2 /H 2 /BPC 8 ID " + data + " EI Q 5 w";
    EXPECT_EQ(walked(content), (Calls{"q()", "BI()", "ID(/W 2 /H 2 /BPC 8)", "EI()", "Q()", "w(5)"}));
    EXPECT_EQ(walked("BI ID \x01\x02"), (Calls{"BI()", "ID()"}));
}

TEST(PdfContentParserTest, PendingOperandsAreBoundedAndTheHandlerCanStop) {
    std::string content;
    for (std::size_t k = 0; k < PdfContentParser::maxPendingOperands + 1; ++k) content += "1 ";
    Recorder many;
    PdfContentParser::walk(content + "w", many);
    ASSERT_EQ(many.calls.size(), 1u);
    EXPECT_EQ(std::count(many.calls[0].begin(), many.calls[0].end(), '1'), std::ptrdiff_t(PdfContentParser::maxPendingOperands / 2 + 1));

    Recorder stopping(2);
    PdfContentParser::walk("q Q q Q", stopping);
    EXPECT_EQ(stopping.calls, (Calls{"q()", "Q()"}));
}

}  // namespace
}  // namespace nivlet::pdf_content_parser_test
