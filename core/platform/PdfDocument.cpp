#include "platform/PdfDocument.h"

// qpdf asks which of its pointer types callers expect: the current ones.
#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif

#include <malloc.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <utility>

#include <ErrorCodes.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Page.h>
#include <Stream.h>
#include <TextOutputDev.h>
#include <UTF.h>
#include <UnicodeMap.h>
#include <poppler/Error.h>
#include <GfxState.h>
#include <SplashOutputDev.h>
#include <splash/SplashBitmap.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include "platform/PdfContentParser.h"
#include "platform/PdfObjectHandle.h"
#include "platform/PdfTextPageLayer.h"

namespace nivlet {

namespace {

// A page whose text layer takes longer than this keeps what was read by then.
constexpr auto textLayerTimeLimit = std::chrono::seconds(30);
// Graphics states poppler may hold saved while it draws a page, as many as the content scanner
// keeps: each costs about a kilobyte, and a 4.5 KB page of two million saves ("q") without
// their restores took poppler's stack of states to 1.9 GB.
constexpr int maxSavedStates = 4096;

// A poppler output device that counts the graphics states poppler holds saved, so that the
// drawing of a page is stopped (keeping what was drawn by then) once they pass
// `maxSavedStates`, or once an optional deadline has passed. `stopsDrawing` is poppler's abort
// check, asked every few operators, with the device as its data.
template <class Device>
class BoundedDevice : public Device {
public:
    template <class... Arguments>
    explicit BoundedDevice(std::optional<std::chrono::steady_clock::time_point> deadline, Arguments&&... arguments)
        : Device(std::forward<Arguments>(arguments)...), deadline_(deadline) {}

    void saveState(GfxState* state) override {
        ++saved_;
        Device::saveState(state);
    }
    void restoreState(GfxState* state) override {
        --saved_;
        Device::restoreState(state);
    }

    static bool stopsDrawing(void* device) {
        const auto& self = *static_cast<const BoundedDevice*>(device);
        return self.saved_ > maxSavedStates || (self.deadline_ && std::chrono::steady_clock::now() > *self.deadline_);
    }

private:
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    int saved_ = 0;
};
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

// The filters a content stream may be written with: those that give back the bytes written.
// Data under any other filter (an image codec, an unknown name) is not content.
bool isContentFilter(const std::string& name) {
    static const std::array<std::string_view, 10> filters{"FlateDecode", "Fl", "LZWDecode", "LZW", "ASCII85Decode",
                                                          "A85", "ASCIIHexDecode", "AHx", "RunLengthDecode", "RL"};
    return std::find(filters.begin(), filters.end(), name) != filters.end();
}

std::vector<std::string> filterNames(const Object& stream) {
    std::vector<std::string> names;
    if (!stream.isStream()) return names;
    const Object filter = stream.streamGetDict()->lookup("Filter");
    auto add = [&](const Object& name) {
        if (name.isName() && name.getName()[0] != '\0') names.emplace_back(name.getName());
    };
    if (filter.isArray()) {
        const int n = std::min(filter.arrayGetLength(), maxContentStreams);
        for (int i = 0; i < n; ++i) add(filter.arrayGet(i));
    } else {
        add(filter);
    }
    return names;
}

// Appends a stream's decoded bytes up to the budget and drops the rest. False, with nothing
// appended, when the object is no stream or its data is not content.
bool appendDecoded(const Object& stream, std::string& out, std::size_t& left) {
    if (!stream.isStream()) return false;
    for (const std::string& filter : filterNames(stream))
        if (!isContentFilter(filter)) return false;
    Stream* data = stream.getStream();
    data->reset();
    unsigned char chunk[4096];
    while (left > 0) {
        const int read = data->doGetChars(int(std::min(sizeof chunk, left)), chunk);
        if (read <= 0) break;
        out.append(reinterpret_cast<const char*>(chunk), std::size_t(read));
        left -= std::size_t(read);
    }
    data->close();
    return true;
}

// A title as poppler decodes PDF text strings (code points), in UTF-8 by poppler's own map.
std::string utf8Of(const Unicode* text, int length) {
    std::string out;
    const UnicodeMap* utf8 = globalParams->getUtf8Map();
    if (!text || !utf8) return out;
    char encoded[8];
    for (int i = 0; i < length; ++i) out.append(encoded, std::size_t(utf8->mapUnicode(text[i], encoded, sizeof encoded)));
    return out;
}

#ifdef USE_CMS
// The ICC colour spaces met on a document's pages, handed to each new page's text device.
// A text device parses each ICC profile a page names and builds its colour transforms once, in
// a cache of its own; a device is made per page (a poppler text page cannot be taken from a
// device and the device used again), so without this every page parsed them again. Apache FOP
// names an ICC profile as every page's DefaultRGB: that cost a fifth of the CPU of its manuals.
class IccSpaces {
public:
    void lend(OutputDev& device) const {
        for (const auto& [ref, space] : spaces_)
            device.getIccColorSpaceCache()->put(ref, static_cast<GfxICCBasedColorSpace*>(space->copy()));
    }

    // Keeps what the device parsed of the profiles the page's resources name.
    void keep(OutputDev& device, Page& page) {
        Dict* resources = page.getResourceDict();
        if (!resources || spaces_.size() >= capacity) return;
        const Object named = resources->lookup("ColorSpace");
        if (!named.isDict()) return;
        const int n = std::min(named.dictGetLength(), maxNamed);
        for (int i = 0; i < n && spaces_.size() < capacity; ++i) {
            const Object space = named.dictGetVal(i);
            if (!space.isArray() || space.arrayGetLength() < 2 || !space.arrayGet(0).isName("ICCBased")) continue;
            const Object& profile = space.arrayGetNF(1);
            if (!profile.isRef() || known(profile.getRef())) continue;
            if (auto* parsed = device.getIccColorSpaceCache()->lookup(profile.getRef()))
                spaces_.emplace_back(profile.getRef(), static_cast<GfxICCBasedColorSpace*>(parsed->copy()));
        }
    }

private:
    static constexpr std::size_t capacity = 5;  // as many as a device's own cache holds
    static constexpr int maxNamed = 64;         // colour space names looked at on one page

    bool known(Ref ref) const {
        return std::any_of(spaces_.begin(), spaces_.end(), [&](const auto& entry) { return entry.first == ref; });
    }

    std::vector<std::pair<Ref, std::unique_ptr<GfxICCBasedColorSpace>>> spaces_;
};
#else
struct IccSpaces {
    void lend(OutputDev&) const {}
    void keep(OutputDev&, Page&) {}
};
#endif

// qpdf reads a file by seeking and reading for each object it parses, two system calls each
// (a sixth of the CPU of reading a 612-page manual went to the outline walk's seeks): a file up
// to this size is read whole for the walk instead.
constexpr std::uintmax_t outlineFileInMemory = std::uintmax_t{64} << 20;

std::optional<std::string> wholeFile(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > outlineFileInMemory) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::string contents(size, '\0');
    if (!in.read(contents.data(), std::streamsize(size)) || in.gcount() != std::streamsize(size)) return std::nullopt;
    return contents;
}

// Whether the outline's items, reached from its root by /First and /Next, form a tree: none is
// reached twice. qpdf's outline helper makes an object for every item it reaches before anything
// is walked, following /Next without end where siblings loop, and again under each parent of an
// item that two places name; a loop of two items in a 1 KB file took it to gigabytes.
bool outlineIsTree(QPDF& qpdf) {
    QPDFObjectHandle root = qpdf.getRoot().getKey("/Outlines");
    if (!root.isDictionary()) return true;
    std::set<QPDFObjGen> seen;
    if (root.isIndirect()) seen.insert(root.getObjGen());
    std::vector<QPDFObjectHandle> firsts{root.getKey("/First")};
    while (!firsts.empty()) {
        QPDFObjectHandle item = firsts.back();
        firsts.pop_back();
        for (; item.isDictionary(); item = item.getKey("/Next")) {
            if (item.isIndirect() && !seen.insert(item.getObjGen()).second) return false;
            firsts.push_back(item.getKey("/First"));
        }
    }
    return true;
}

}  // namespace

struct PdfDocument::Impl {
    Bytes bytes;                       // the file's bytes when opened from memory
    std::string path;
    std::unique_ptr<PDFDoc> poppler;
    bool locked = false;
    // Page index by the page object's number and generation, made when the outline first needs it.
    std::optional<std::map<std::pair<int, int>, int>> pageIndex;
    IccSpaces iccSpaces;

    Page* page(int index) const {
        if (locked || !poppler || index < 0 || index >= poppler->getNumPages()) return nullptr;
        return poppler->getPage(index + 1);
    }

    XRef* xref() const { return poppler->getXRef(); }

    // The page's content: a stream or an array of them; null for a bad index.
    Object contents(int index) const {
        Page* p = page(index);
        return p ? p->getContents() : Object(objNull);
    }

    std::optional<int> indexOfPage(Ref ref) {
        if (!pageIndex) {
            pageIndex.emplace();
            for (int i = 0; i < poppler->getNumPages(); ++i)
                if (Page* p = page(i)) pageIndex->emplace(std::pair(p->getRef().num, p->getRef().gen), i);
        }
        auto found = pageIndex->find({ref.num, ref.gen});
        if (found == pageIndex->end()) return std::nullopt;
        return found->second;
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

bool PdfDocument::hasReadablePage() const {
    if (impl_->locked) return false;
    // A tree poppler reads gives its first page; a few more are tried for a tree broken early on.
    for (int index = 0; index < std::min(pageCount(), 64); ++index)
        if (impl_->page(index)) return true;
    return false;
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
    Page* page = impl_->page(index);
    if (!page) return nullptr;
    using TextDevice = BoundedDevice<TextOutputDev>;
    TextDevice device(std::chrono::steady_clock::now() + textLayerTimeLimit, nullptr, false, 0, false, false);
    if (!device.isOk()) return nullptr;
    impl_->iccSpaces.lend(device);
    impl_->poppler->displayPage(&device, index + 1, 72, 72, 0, false, true, false, TextDevice::stopsDrawing, &device);
    impl_->iccSpaces.keep(device, *page);
    TextPage* text = device.takeText();
    if (!text) return nullptr;
    return std::unique_ptr<PdfTextPage>(new PdfTextPage(new PdfTextPage::Layer(text)));
}

PdfObject PdfDocument::pageResources(int index) {
    Page* page = impl_->page(index);
    if (!page) return {};
    // The page's own resources or those it inherits, as poppler gathered them.
    const Object* resources = page->getResourceDictObject();
    if (!resources || !resources->isDict()) return {};
    return wrapPdfObject(*resources, impl_->xref());
}

bool PdfDocument::scanPage(int index, PdfContentHandler& handler, ContentBudget& budget) {
    const Object contents = impl_->contents(index);
    std::string content;
    bool any = false;
    if (contents.isArray()) {
        const int n = std::min(contents.arrayGetLength(), maxContentStreams);
        for (int i = 0; i < n; ++i) {
            if (any) content.push_back('\n');
            if (appendDecoded(contents.arrayGet(i), content, budget.bytes)) any = true;
        }
    } else {
        any = appendDecoded(contents, content, budget.bytes);
    }
    if (!any) return false;
    PdfContentParser::walk(content, handler);
    return true;
}

bool PdfDocument::scanStream(const PdfObject& stream, PdfContentHandler& handler, ContentBudget& budget) {
    if (!stream.handle() || !impl_->poppler) return false;
    std::string content;
    if (!appendDecoded(stream.handle()->object, content, budget.bytes)) return false;
    PdfContentParser::walk(content, handler);
    return true;
}

std::vector<std::vector<std::string>> PdfDocument::contentFilters(int index) {
    std::vector<std::vector<std::string>> filters;
    const Object contents = impl_->contents(index);
    if (contents.isArray()) {
        const int n = std::min(contents.arrayGetLength(), maxContentStreams);
        for (int i = 0; i < n; ++i) {
            const Object item = contents.arrayGet(i);
            if (item.isStream()) filters.push_back(filterNames(item));
        }
    } else if (contents.isStream()) {
        filters.push_back(filterNames(contents));
    }
    return filters;
}

int PdfDocument::annotationCount(int index) {
    Page* page = impl_->page(index);
    if (!page) return 0;
    const Object annots = page->getAnnotsObject();
    return annots.isArray() ? annots.arrayGetLength() : 0;
}

std::vector<PdfDocument::OutlineItem> PdfDocument::outline(int maxDepth, std::size_t maxItems) {
    std::vector<OutlineItem> items;
    if (impl_->locked) return items;
    // qpdf reads the outline in a document of its own, closed when the walk ends: it keeps every
    // object of each object stream it touches, and resolving named destinations touches many.
    try {
        QPDF qpdf;
        qpdf.setSuppressWarnings(true);
        qpdf.setAttemptRecovery(true);
        const std::optional<std::string> contents = impl_->path.empty() ? std::nullopt : wholeFile(impl_->path);
        if (impl_->path.empty())
            qpdf.processMemoryFile("document", reinterpret_cast<const char*>(impl_->bytes.data()), impl_->bytes.size());
        else if (contents)
            qpdf.processMemoryFile(impl_->path.c_str(), contents->data(), contents->size());
        else
            qpdf.processFile(impl_->path.c_str());
        // An outline that is no tree is read as none.
        if (outlineIsTree(qpdf)) {
            QPDFOutlineDocumentHelper helper(qpdf);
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
                if (page.isIndirect()) item.page = impl_->indexOfPage({page.getObjectID(), page.getGeneration()});
                items.push_back(std::move(item));
                if (depth < maxDepth) push(node.getKids(), depth + 1);
            }
        }
    } catch (const std::exception&) {
    }
    // qpdf's objects are many small blocks; freed, their pages would stay with the process.
    malloc_trim(0);
    return items;
}

std::optional<std::string> PdfDocument::title() {
    if (impl_->locked) return std::nullopt;
    const std::unique_ptr<GooString> title = impl_->poppler->getDocInfoStringEntry("Title");
    if (!title) return std::nullopt;
    Unicode* text = nullptr;
    const int length = TextStringToUCS4(title->toStr(), &text);
    std::string value = utf8Of(text, length);
    gfree(text);
    return value;
}

std::optional<PdfDocument::GreyImage> PdfDocument::renderGrey(int index, double scale, int width, int height) const {
    if (!impl_->page(index) || width < 1 || height < 1 || !std::isfinite(scale) || scale <= 0) return std::nullopt;
    SplashColor paper;
    paper[0] = 255;
    using SplashDevice = BoundedDevice<SplashOutputDev>;
    SplashDevice device(std::nullopt, splashModeMono8, 4, false, paper);
    device.startDoc(impl_->poppler.get());
    const double dpi = 72 * scale;
    impl_->poppler->displayPageSlice(&device, index + 1, dpi, dpi, 0, false, true, false, 0, 0, width, height,
                                     SplashDevice::stopsDrawing, &device);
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
