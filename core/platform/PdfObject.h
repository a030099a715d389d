#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nivlet {

// A box as two corners, in the coordinates of whoever hands it over.
struct PdfBox {
    double xMin = 0;
    double yMin = 0;
    double xMax = 0;
    double yMax = 0;
};

// One operand of a content-stream operator, copied out of the parser. Arrays keep one level of
// elements (a TJ array); anything deeper, and dictionaries, read as `other`.
struct PdfOperand {
    enum class Kind { other, number, name, string, array };
    Kind kind = Kind::other;
    double number = 0;        // finite numbers only; a non-finite one reads as `other`
    std::string text;         // a name without its "/", or a string's bytes
    std::vector<PdfOperand> items;
};

// A read-only view of one object of an open PDF (dictionaries, streams, arrays, numbers, names).
// Every read of a missing key, a wrong kind or an index out of range gives the null object or
// nothing, never an error. Valid while its PdfDocument lives; used on that document's thread.
class PdfObject {
public:
    PdfObject();
    ~PdfObject();
    PdfObject(const PdfObject&);
    PdfObject& operator=(const PdfObject&);

    bool isNull() const;
    bool isDictionary() const;  // also true of a stream, whose dictionary `get` reads
    bool isStream() const;
    bool isArray() const;
    std::optional<double> number() const;  // finite numbers only
    std::optional<std::string> name() const;  // without the "/"

    // The entry of a dictionary or of a stream's dictionary; the key without "/".
    PdfObject get(std::string_view key) const;
    int count() const;  // items of an array; 0 for anything else
    PdfObject at(int index) const;

    // Identifies the object across reads: its object number for indirect objects, its storage
    // for direct ones. Absent for the null object.
    std::optional<std::uint64_t> identity() const;

    struct Handle;
    explicit PdfObject(std::shared_ptr<const Handle> handle);
    const Handle* handle() const { return handle_.get(); }

private:
    std::shared_ptr<const Handle> handle_;
};

// Receives the operators of a content stream in order, each with its operands.
class PdfContentHandler {
public:
    virtual ~PdfContentHandler() = default;
    // False stops the walk of the current stream.
    virtual bool onOperator(std::string_view op, const std::vector<PdfOperand>& operands) = 0;
};

}  // namespace nivlet
