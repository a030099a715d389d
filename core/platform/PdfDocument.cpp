#include "platform/PdfDocument.h"

// qpdf asks which of its pointer types callers expect: the current ones.
#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif

#include <chrono>
#include <cmath>
#include <map>
#include <exception>
#include <mutex>

#include <ErrorCodes.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Page.h>
#include <Stream.h>
#include <TextOutputDev.h>
#include <poppler/Error.h>
#include <SplashOutputDev.h>
#include <splash/SplashBitmap.h>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "platform/PdfObjectHandle.h"
#include "platform/PdfTextPageLayer.h"

namespace nivlet {

namespace {

// A page whose text layer takes longer than this keeps what was read by then.
constexpr auto textLayerTimeLimit = std::chrono::seconds(30);
// Operands that pile up without an operator are dropped from the front beyond this.
constexpr std::size_t maxPendingOperands = 1024;
// Streams of one page's /Contents array that are read.
constexpr int maxContentStreams = 10000;

// poppler keeps process-wide parameters and prints every complaint about a damaged file; both are
// set up once, the complaints silenced (a damaged page reads as what could be read).
void preparePoppler() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!globalParams) globalParams = std::make_unique<GlobalParams>();
        setErrorCallback([](ErrorCategory, Goffset, const char*) {});
    });
}

PdfOperand operandOf(QPDFObjectHandle object, bool nested) {
    PdfOperand operand;
    if (object.isNumber()) {
        double value = object.getNumericValue();
        if (std::isfinite(value)) {
            operand.kind = PdfOperand::Kind::number;
            operand.number = value;
        }
    } else if (object.isName()) {
        operand.kind = PdfOperand::Kind::name;
        std::string name = object.getName();
        operand.text = name.empty() ? name : name.substr(1);
    } else if (object.isString()) {
        operand.kind = PdfOperand::Kind::string;
        operand.text = object.getStringValue();
    } else if (object.isArray() && !nested) {
        operand.kind = PdfOperand::Kind::array;
        int n = object.getArrayNItems();
        operand.items.reserve(std::size_t(n));
        for (int i = 0; i < n; ++i) operand.items.push_back(operandOf(object.getArrayItem(i), true));
    }
    return operand;
}

// Hands each operator with its operands to our handler.
class OperatorFeed : public QPDFObjectHandle::ParserCallbacks {
public:
    explicit OperatorFeed(PdfContentHandler& handler) : handler_(handler) {}

    void handleObject(QPDFObjectHandle object) override {
        if (object.isOperator()) {
            bool go = handler_.onOperator(object.getOperatorValue(), operands_);
            operands_.clear();
            if (!go) terminateParsing();
            return;
        }
        if (operands_.size() >= maxPendingOperands)
            operands_.erase(operands_.begin(), operands_.begin() + maxPendingOperands / 2);
        operands_.push_back(operandOf(object, false));
    }
    void handleEOF() override {}

private:
    PdfContentHandler& handler_;
    std::vector<PdfOperand> operands_;
};

// Collects decoded stream bytes up to the budget and drops the rest.
class CappedBuffer : public Pipeline {
public:
    CappedBuffer(std::string& out, std::size_t& left) : Pipeline("capped", nullptr), out_(out), left_(left) {}
    void write(unsigned char const* data, size_t length) override {
        std::size_t take = std::min(length, left_);
        out_.append(reinterpret_cast<const char*>(data), take);
        left_ -= take;
    }
    void finish() override {}

private:
    std::string& out_;
    std::size_t& left_;
};

bool appendDecoded(QPDFObjectHandle stream, std::string& out, std::size_t& left) {
    if (!stream.isStream()) return false;
    CappedBuffer buffer(out, left);
    bool filtered = false;
    std::size_t before = out.size();
    bool ok = stream.pipeStreamData(&buffer, &filtered, 0, qpdf_dl_generalized, true, false);
    if (!ok || !filtered) {
        // Undecodable data is not content; give its bytes back to the budget.
        left += out.size() - before;
        out.resize(before);
        return false;
    }
    return true;
}

}  // namespace

struct PdfDocument::Impl {
    Bytes bytes;                       // the file's bytes when opened from memory
    std::string path;
    std::unique_ptr<PDFDoc> poppler;
    bool locked = false;

    bool qpdfTried = false;
    std::unique_ptr<QPDF> qpdf;
    std::vector<QPDFObjectHandle> pages;
    // Decoded content is parsed from streams of a scratch document, one per nesting level of forms,
    // so no decoded copy outlives its walk.
    std::unique_ptr<QPDF> scratch;
    std::vector<QPDFObjectHandle> scratchStreams;
    std::size_t nesting = 0;

    Page* page(int index) const {
        if (locked || !poppler || index < 0 || index >= poppler->getNumPages()) return nullptr;
        return poppler->getPage(index + 1);
    }

    bool openQpdf() {
        if (qpdfTried) return qpdf != nullptr;
        qpdfTried = true;
        try {
            auto q = std::make_unique<QPDF>();
            q->setSuppressWarnings(true);
            q->setAttemptRecovery(true);
            if (path.empty())
                q->processMemoryFile("document", reinterpret_cast<const char*>(bytes.data()), bytes.size());
            else
                q->processFile(path.c_str());
            for (auto& page : QPDFPageDocumentHelper(*q).getAllPages()) pages.push_back(page.getObjectHandle());
            scratch = std::make_unique<QPDF>();
            scratch->emptyPDF();
            qpdf = std::move(q);
        } catch (const std::exception&) {
            pages.clear();
            qpdf.reset();
        }
        return qpdf != nullptr;
    }

    bool walk(const std::string& content, PdfContentHandler& handler) {
        if (nesting >= scratchStreams.size()) scratchStreams.push_back(QPDFObjectHandle::newStream(scratch.get()));
        QPDFObjectHandle stream = scratchStreams[nesting];
        stream.replaceStreamData(content, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
        OperatorFeed feed(handler);
        ++nesting;
        bool ok = true;
        try {
            stream.parseAsContents(&feed);
        } catch (const std::exception&) {
            ok = false;
        }
        --nesting;
        stream.replaceStreamData(std::string(), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
        return ok;
    }
};

PdfDocument::PdfDocument() : impl_(std::make_unique<Impl>()) {}
PdfDocument::~PdfDocument() = default;

std::unique_ptr<PdfDocument> PdfDocument::open(const std::string& path) {
    preparePoppler();
    std::unique_ptr<PdfDocument> document(new PdfDocument());
    document->impl_->path = path;
    document->impl_->poppler = std::make_unique<PDFDoc>(std::make_unique<GooString>(path));
    PDFDoc& doc = *document->impl_->poppler;
    if (!doc.isOk()) {
        if (doc.getErrorCode() != errEncrypted) return nullptr;
        document->impl_->locked = true;
    }
    return document;
}

std::unique_ptr<PdfDocument> PdfDocument::open(Bytes bytes) {
    preparePoppler();
    std::unique_ptr<PdfDocument> document(new PdfDocument());
    Impl& impl = *document->impl_;
    impl.bytes = std::move(bytes);
    // poppler reads the bytes in place; they live as long as the document.
    auto* stream = new MemStream(reinterpret_cast<char*>(impl.bytes.data()), 0, Goffset(impl.bytes.size()), Object(objNull));
    impl.poppler = std::make_unique<PDFDoc>(stream);
    if (!impl.poppler->isOk()) {
        if (impl.poppler->getErrorCode() != errEncrypted) return nullptr;
        impl.locked = true;
    }
    return document;
}

bool PdfDocument::isLocked() const { return impl_->locked; }

int PdfDocument::pageCount() const {
    if (impl_->locked) return 0;
    return std::max(0, impl_->poppler->getNumPages());
}

PdfBox PdfDocument::cropBox(int index) const {
    Page* page = impl_->page(index);
    if (!page) return {};
    const PDFRectangle* box = page->getCropBox();
    if (!box) return {};
    return {std::min(box->x1, box->x2), std::min(box->y1, box->y2), std::max(box->x1, box->x2), std::max(box->y1, box->y2)};
}

int PdfDocument::rotation(int index) const {
    Page* page = impl_->page(index);
    return page ? page->getRotate() : 0;
}

std::unique_ptr<PdfTextPage> PdfDocument::textPage(int index) const {
    if (!impl_->page(index)) return nullptr;
    TextOutputDev device(nullptr, false, 0, false, false);
    if (!device.isOk()) return nullptr;
    auto deadline = std::chrono::steady_clock::now() + textLayerTimeLimit;
    auto pastDeadline = [](void* data) {
        return std::chrono::steady_clock::now() > *static_cast<std::chrono::steady_clock::time_point*>(data);
    };
    impl_->poppler->displayPage(&device, index + 1, 72, 72, 0, false, true, false, pastDeadline, &deadline);
    TextPage* text = device.takeText();
    if (!text) return nullptr;
    return std::unique_ptr<PdfTextPage>(new PdfTextPage(new PdfTextPage::Layer(text)));
}

PdfObject PdfDocument::pageResources(int index) {
    if (impl_->locked || !impl_->openQpdf() || index < 0 || std::size_t(index) >= impl_->pages.size()) return {};
    try {
        QPDFPageObjectHelper page(impl_->pages[std::size_t(index)]);
        return wrapPdfObject(page.getAttribute("/Resources", false));
    } catch (const std::exception&) {
        return {};
    }
}

bool PdfDocument::scanPage(int index, PdfContentHandler& handler, ContentBudget& budget) {
    if (impl_->locked || !impl_->openQpdf() || index < 0 || std::size_t(index) >= impl_->pages.size()) return false;
    std::string content;
    try {
        QPDFObjectHandle contents = impl_->pages[std::size_t(index)].getKey("/Contents");
        bool any = false;
        if (contents.isArray()) {
            int n = std::min(contents.getArrayNItems(), maxContentStreams);
            for (int i = 0; i < n; ++i) {
                if (any) content.push_back('\n');
                if (appendDecoded(contents.getArrayItem(i), content, budget.bytes)) any = true;
            }
        } else {
            any = appendDecoded(contents, content, budget.bytes);
        }
        if (!any) return false;
    } catch (const std::exception&) {
        return false;
    }
    return impl_->walk(content, handler);
}

bool PdfDocument::scanStream(const PdfObject& stream, PdfContentHandler& handler, ContentBudget& budget) {
    if (!stream.handle() || !impl_->qpdf) return false;
    std::string content;
    try {
        if (!appendDecoded(stream.handle()->object, content, budget.bytes)) return false;
    } catch (const std::exception&) {
        return false;
    }
    return impl_->walk(content, handler);
}

namespace {

std::vector<std::string> filterNames(QPDFObjectHandle stream) {
    std::vector<std::string> names;
    if (!stream.isStream()) return names;
    QPDFObjectHandle filter = stream.getDict().getKey("/Filter");
    auto add = [&](QPDFObjectHandle name) {
        if (name.isName() && name.getName().size() > 1) names.push_back(name.getName().substr(1));
    };
    if (filter.isArray()) {
        const int n = std::min(filter.getArrayNItems(), maxContentStreams);
        for (int i = 0; i < n; ++i) add(filter.getArrayItem(i));
    } else {
        add(filter);
    }
    return names;
}

}  // namespace

std::vector<std::vector<std::string>> PdfDocument::contentFilters(int index) {
    std::vector<std::vector<std::string>> filters;
    if (impl_->locked || !impl_->openQpdf() || index < 0 || std::size_t(index) >= impl_->pages.size()) return filters;
    try {
        QPDFObjectHandle contents = impl_->pages[std::size_t(index)].getKey("/Contents");
        if (contents.isArray()) {
            const int n = std::min(contents.getArrayNItems(), maxContentStreams);
            for (int i = 0; i < n; ++i)
                if (contents.getArrayItem(i).isStream()) filters.push_back(filterNames(contents.getArrayItem(i)));
        } else if (contents.isStream()) {
            filters.push_back(filterNames(contents));
        }
    } catch (const std::exception&) {
    }
    return filters;
}

int PdfDocument::annotationCount(int index) {
    if (impl_->locked || !impl_->openQpdf() || index < 0 || std::size_t(index) >= impl_->pages.size()) return 0;
    try {
        QPDFObjectHandle annots = impl_->pages[std::size_t(index)].getKey("/Annots");
        return annots.isArray() ? annots.getArrayNItems() : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

std::vector<PdfDocument::OutlineItem> PdfDocument::outline(int maxDepth, std::size_t maxItems) {
    std::vector<OutlineItem> items;
    if (impl_->locked || !impl_->openQpdf()) return items;
    try {
        std::map<QPDFObjGen, int> pageIndex;
        for (std::size_t i = 0; i < impl_->pages.size(); ++i) pageIndex.emplace(impl_->pages[i].getObjGen(), int(i));
        QPDFOutlineDocumentHelper helper(*impl_->qpdf);
        // An explicit stack rather than recursion: outlines come from outside.
        std::vector<std::pair<QPDFOutlineObjectHelper, int>> stack;
        auto push = [&](std::vector<QPDFOutlineObjectHelper> kids, int depth) {
            for (auto kid = kids.rbegin(); kid != kids.rend(); ++kid) stack.emplace_back(*kid, depth);
        };
        push(helper.getTopLevelOutlines(), 0);
        while (!stack.empty() && items.size() < maxItems) {
            auto [node, depth] = stack.back();
            stack.pop_back();
            OutlineItem item{node.getTitle(), depth, std::nullopt};
            QPDFObjectHandle page = node.getDestPage();
            if (page.isIndirect()) {
                auto found = pageIndex.find(page.getObjGen());
                if (found != pageIndex.end()) item.page = found->second;
            }
            items.push_back(std::move(item));
            if (depth < maxDepth) push(node.getKids(), depth + 1);
        }
    } catch (const std::exception&) {
    }
    return items;
}

std::optional<std::string> PdfDocument::title() {
    if (impl_->locked || !impl_->openQpdf()) return std::nullopt;
    try {
        QPDFObjectHandle title = impl_->qpdf->getTrailer().getKey("/Info").getKey("/Title");
        if (title.isString()) return title.getUTF8Value();
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

std::optional<PdfDocument::GreyImage> PdfDocument::renderGrey(int index, double scale, int width, int height) const {
    if (!impl_->page(index) || width < 1 || height < 1 || !std::isfinite(scale) || scale <= 0) return std::nullopt;
    SplashColor paper;
    paper[0] = 255;
    SplashOutputDev device(splashModeMono8, 4, false, paper);
    device.startDoc(impl_->poppler.get());
    const double dpi = 72 * scale;
    impl_->poppler->displayPageSlice(&device, index + 1, dpi, dpi, 0, false, true, false, 0, 0, width, height);
    SplashBitmap* bitmap = device.getBitmap();
    if (!bitmap || bitmap->getWidth() < 1 || bitmap->getHeight() < 1 || bitmap->getRowSize() < bitmap->getWidth())
        return std::nullopt;
    GreyImage image;
    image.width = bitmap->getWidth();
    image.height = bitmap->getHeight();
    image.stride = std::size_t(bitmap->getRowSize());
    image.dpi = int(std::lround(dpi));
    const auto* data = bitmap->getDataPtr();
    image.pixels.assign(data, data + image.stride * std::size_t(image.height));
    return image;
}

}  // namespace nivlet
