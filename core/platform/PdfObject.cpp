#include "platform/PdfObject.h"

#include <cmath>
#include <string>

#include "platform/PdfObjectHandle.h"

namespace nivlet {

namespace {

// The dictionary of a dictionary or of a stream; null for anything else.
const Dict* dictionaryOf(const Object& object) {
    if (object.isDict()) return object.getDict();
    if (object.isStream()) return object.streamGetDict();
    return nullptr;
}

}  // namespace

PdfObject::PdfObject() = default;
PdfObject::~PdfObject() = default;
PdfObject::PdfObject(const PdfObject&) = default;
PdfObject& PdfObject::operator=(const PdfObject&) = default;
PdfObject::PdfObject(std::shared_ptr<const Handle> handle) : handle_(std::move(handle)) {}

bool PdfObject::isNull() const {
    return !handle_ || handle_->object.isNull() || handle_->object.isError() || handle_->object.isNone();
}

bool PdfObject::isDictionary() const { return handle_ && dictionaryOf(handle_->object); }

bool PdfObject::isStream() const { return handle_ && handle_->object.isStream(); }

bool PdfObject::isArray() const { return handle_ && handle_->object.isArray(); }

std::optional<double> PdfObject::number() const {
    if (!handle_ || !handle_->object.isNum()) return std::nullopt;
    const double value = handle_->object.getNum();
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::string> PdfObject::name() const {
    if (!handle_ || !handle_->object.isName()) return std::nullopt;
    return std::string(handle_->object.getName());
}

PdfObject PdfObject::get(std::string_view key) const {
    if (!handle_) return {};
    const Dict* dictionary = dictionaryOf(handle_->object);
    if (!dictionary) return {};
    const Object& entry = dictionary->lookupNF(std::string(key).c_str());
    if (entry.isNull()) return {};
    return wrapPdfObject(entry, handle_->xref);
}

int PdfObject::count() const { return isArray() ? handle_->object.arrayGetLength() : 0; }

PdfObject PdfObject::at(int index) const {
    if (index < 0 || index >= count()) return {};
    return wrapPdfObject(handle_->object.arrayGetNF(index), handle_->xref);
}

std::optional<std::uint64_t> PdfObject::identity() const {
    if (isNull()) return std::nullopt;
    if (handle_->ref) return (std::uint64_t(std::uint32_t(handle_->ref->num)) << 32) | std::uint32_t(handle_->ref->gen);
    // Direct containers have no number; every read of one shares its storage. The top bit keeps
    // the two kinds of identity apart.
    const Object& o = handle_->object;
    const void* storage = o.isDict()     ? static_cast<const void*>(o.getDict())
                          : o.isArray()  ? static_cast<const void*>(o.getArray())
                          : o.isStream() ? static_cast<const void*>(o.getStream())
                                         : static_cast<const void*>(handle_.get());
    return (std::uint64_t{1} << 63) | std::uint64_t(reinterpret_cast<std::uintptr_t>(storage));
}

}  // namespace nivlet
