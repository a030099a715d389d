#include "platform/PdfObject.h"

#include <cmath>
#include <exception>

#include "platform/PdfObjectHandle.h"

namespace nivlet {

namespace {

// Every read goes through here: qpdf resolves indirect objects lazily and may throw on a damaged
// file; a read that fails is a read of nothing.
template <class Read, class Fallback>
auto guarded(Read read, Fallback fallback) -> decltype(read()) {
    try {
        return read();
    } catch (const std::exception&) {
        return fallback;
    }
}

}  // namespace

PdfObject::PdfObject() = default;
PdfObject::~PdfObject() = default;
PdfObject::PdfObject(const PdfObject&) = default;
PdfObject& PdfObject::operator=(const PdfObject&) = default;
PdfObject::PdfObject(std::shared_ptr<const Handle> handle) : handle_(std::move(handle)) {}

bool PdfObject::isNull() const {
    return !handle_ || guarded([&] { return QPDFObjectHandle(handle_->object).isNull(); }, true);
}

bool PdfObject::isDictionary() const {
    return handle_ && guarded([&] {
        QPDFObjectHandle o = handle_->object;
        return o.isDictionary() || o.isStream();
    }, false);
}

bool PdfObject::isStream() const {
    return handle_ && guarded([&] { return QPDFObjectHandle(handle_->object).isStream(); }, false);
}

bool PdfObject::isArray() const {
    return handle_ && guarded([&] { return QPDFObjectHandle(handle_->object).isArray(); }, false);
}

std::optional<double> PdfObject::number() const {
    if (!handle_) return std::nullopt;
    return guarded([&]() -> std::optional<double> {
        QPDFObjectHandle o = handle_->object;
        if (!o.isNumber()) return std::nullopt;
        double value = o.getNumericValue();
        if (!std::isfinite(value)) return std::nullopt;
        return value;
    }, std::nullopt);
}

std::optional<std::string> PdfObject::name() const {
    if (!handle_) return std::nullopt;
    return guarded([&]() -> std::optional<std::string> {
        QPDFObjectHandle o = handle_->object;
        if (!o.isName()) return std::nullopt;
        std::string n = o.getName();
        return n.empty() ? n : n.substr(1);
    }, std::nullopt);
}

PdfObject PdfObject::get(std::string_view key) const {
    if (!handle_) return {};
    return guarded([&] {
        QPDFObjectHandle o = handle_->object;
        QPDFObjectHandle dictionary = o.isStream() ? o.getDict() : o;
        if (!dictionary.isDictionary()) return PdfObject();
        std::string slashed = "/" + std::string(key);
        if (!dictionary.hasKey(slashed)) return PdfObject();
        return wrapPdfObject(dictionary.getKey(slashed));
    }, PdfObject());
}

int PdfObject::count() const {
    if (!handle_) return 0;
    return guarded([&] {
        QPDFObjectHandle o = handle_->object;
        return o.isArray() ? o.getArrayNItems() : 0;
    }, 0);
}

PdfObject PdfObject::at(int index) const {
    if (!handle_ || index < 0) return {};
    return guarded([&] {
        QPDFObjectHandle o = handle_->object;
        if (!o.isArray() || index >= o.getArrayNItems()) return PdfObject();
        return wrapPdfObject(o.getArrayItem(index));
    }, PdfObject());
}

std::optional<std::uint64_t> PdfObject::identity() const {
    if (isNull()) return std::nullopt;
    return guarded([&]() -> std::optional<std::uint64_t> {
        QPDFObjectHandle o = handle_->object;
        if (o.isIndirect()) {
            QPDFObjGen id = o.getObjGen();
            return (std::uint64_t(std::uint32_t(id.getObj())) << 32) | std::uint32_t(id.getGen());
        }
        // Direct objects have no number; their storage is shared by every handle to them. The
        // top bit keeps the two kinds of identity apart.
        return (std::uint64_t{1} << 63) | std::uint64_t(reinterpret_cast<std::uintptr_t>(o.getObjectPtr()));
    }, std::nullopt);
}

}  // namespace nivlet
