// qpdf asks which of its pointer types callers expect; the current ones.
#define POINTERHOLDER_TRANSITION 4

#include "import/TestPdf.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace nivlet::testing {

// Defined here and held by pointer, so the header names no qpdf type; the destructor is defaulted
// below for the same reason, as deleting an Impl needs its full definition.
struct TestPdf::Impl {
    QPDF pdf;
};

TestPdf::TestPdf() : impl_(std::make_unique<Impl>()) { impl_->pdf.emptyPDF(); }
TestPdf::~TestPdf() = default;

namespace {
std::string reference(const QPDFObjectHandle& o) {
    return std::to_string(o.getObjectID()) + " " + std::to_string(o.getGeneration()) + " R";
}
}  // namespace

// Parsing with the document as context lets a reference in the syntax, such as "5 0 R", resolve to
// an object of this PDF.
std::string TestPdf::object(const std::string& syntax) {
    return reference(impl_->pdf.makeIndirectObject(QPDFObjectHandle::parse(&impl_->pdf, syntax)));
}

std::string TestPdf::stream(const std::string& entries, const std::string& data) {
    QPDFObjectHandle s = QPDFObjectHandle::newStream(&impl_->pdf, data);
    QPDFObjectHandle dictionary = QPDFObjectHandle::parse(&impl_->pdf, "<< " + entries + " >>");
    for (const auto& key : dictionary.getKeys()) s.getDict().replaceKey(key, dictionary.getKey(key));
    return reference(s);
}

void TestPdf::page(const std::string& content, const std::string& resources, const std::string& mediaBox, const std::string& extra) {
    std::string contents = stream("", content);
    QPDFObjectHandle page = QPDFObjectHandle::parse(
        &impl_->pdf, "<< /Type /Page /MediaBox " + mediaBox + " /Resources " + resources + " /Contents " + contents + " " + extra + " >>");
    // false appends the page, so pageReference() counts pages in the order of the page() calls.
    QPDFPageDocumentHelper(impl_->pdf).addPage(QPDFPageObjectHelper(impl_->pdf.makeIndirectObject(page)), false);
}

// at() throws std::out_of_range for a page not yet added; a negative index becomes a huge size_t
// and throws too.
std::string TestPdf::pageReference(int index) const {
    return reference(QPDFPageDocumentHelper(impl_->pdf).getAllPages().at(std::size_t(index)).getObjectHandle());
}

void TestPdf::catalog(const std::string& key, const std::string& syntax) {
    impl_->pdf.getRoot().replaceKey(key, QPDFObjectHandle::parse(&impl_->pdf, syntax));
}

void TestPdf::info(const std::string& key, const std::string& syntax) {
    QPDFObjectHandle trailer = impl_->pdf.getTrailer();
    // A missing key reads as null, so the first call makes the dictionary and later calls add to
    // it.
    if (!trailer.getKey("/Info").isDictionary())
        trailer.replaceKey("/Info", impl_->pdf.makeIndirectObject(QPDFObjectHandle::newDictionary()));
    trailer.getKey("/Info").replaceKey(key, QPDFObjectHandle::parse(&impl_->pdf, syntax));
}

Bytes TestPdf::bytes(const std::optional<std::string>& userPassword) const {
    QPDFWriter writer(impl_->pdf);
    writer.setOutputMemory();
    // Fixes the /ID, which would otherwise differ from run to run.
    writer.setStaticID(true);
    // An empty password still encrypts; only an absent one skips this.
    if (userPassword)
        writer.setR6EncryptionParameters(userPassword->c_str(), "owner", true, true, true, true, true, true, qpdf_r3p_full, true);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return Bytes(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize());
}

// {"F1", "Helvetica"} gives "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica
// >> >> >>", ready to pass to page() as its resources. No font program is embedded.
std::string TestPdf::standardFonts(std::initializer_list<std::pair<const char*, const char*>> fonts) {
    std::string out = "<< /Font << ";
    for (const auto& [name, base] : fonts)
        out += "/" + std::string(name) + " << /Type /Font /Subtype /Type1 /BaseFont /" + base + " >> ";
    return out + ">> >>";
}

}  // namespace nivlet::testing
