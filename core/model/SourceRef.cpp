/*
 * Converts source references to and from JSON and words them for readers. A reference holds a
 * check, and a failed check holds the failure with its reason, so encoding and decoding nest in
 * that order. The unions are stored by case name, which ties the name tables here to the order of
 * the alternatives in the header. The messages and the rule for showing lines depend on the same
 * alternatives.
 */
#include "model/SourceRef.h"

namespace nivlet {

std::string_view label(SourceRef::QuoteKind kind) {
    switch (kind) {
    case SourceRef::QuoteKind::code: return "Code";
    case SourceRef::QuoteKind::comment: return "Comment";
    case SourceRef::QuoteKind::doc: return "Doc";
    }
    // Reached only by a value outside the enumeration.
    return "";
}

ordered_json SourceRef::Passage::toJson() const {
    ordered_json out = ordered_json::object();
    out["file"] = file;
    if (document) out["document"] = document->string();
    if (title) out["title"] = *title;
    out["block"] = block;
    return out;
}

SourceRef::Passage SourceRef::Passage::fromJson(const ordered_json& value) {
    Json::asObject(value, "a passage");
    return Passage{Json::requiredString(value, "file"), Json::optionalUUID(value, "document"),
                   Json::optionalString(value, "title"), Json::requiredString(value, "block")};
}

// The order must be that of the alternatives of Failure, because toJson picks the name by index()
// and fromJson turns the name's position back into a case. A new alternative needs its entry at
// the same position here, in the messages and in the switch. Renaming an entry makes records
// stored under the old name unreadable.
static constexpr std::array<std::string_view, 12> failureNames{
    "outsideFolder", "notInCopy",       "noSuchLines", "tooWide",      "tooShort",      "notAtLines",
    "notInFile",     "documentNotRead", "noSuchBlock", "notAtBlock",   "notInDocument", "documentByLine"};

std::string SourceRef::Failure::message() const {
    // The two failures that carry a line number are worded first, since their text depends on the
    // value: a `fileLines` of 1 gives "File has 1 line", 12 gives "File has 12 lines".
    if (auto* f = as<NoSuchLines>())
        return "File has " + std::to_string(f->fileLines) + " " + (f->fileLines == 1 ? "line" : "lines");
    if (auto* f = as<NotAtLines>()) return "Quote is at line " + std::to_string(f->found) + ", not these";
    static constexpr std::array<std::string_view, 12> messages{
        "Path is outside the folder",
        "File was not among what the run could read",
        "",
        "Cites too many lines",
        "Quote too short to check",
        "",
        "Quote is not in this file",
        "Document was not in this run",
        "No such passage in this document",
        "Quote is in another passage of this document",
        "Quote is not in this document",
        "Cites a document by line, not by passage"};
    // The table is indexed like failureNames. Its empty entries, 2 and 5, hold the places of the
    // two failures already answered above and keep the later messages in step.
    return std::string(messages[index()]);
}

// Lists the failures for which lines are withheld: the file or document was not open to the run,
// or a document was cited by line. A failure added later would allow lines unless it is named
// here.
bool SourceRef::Failure::mayShowLines() const {
    return !(is<OutsideFolder>() || is<NotInCopy>() || is<DocumentNotRead>() || is<DocumentByLine>());
}

// At most one of these tests succeeds, as a union holds one alternative; the others leave the
// values empty. `found` is a line number for NotAtLines but a block id, a string, for NotAtBlock.
ordered_json SourceRef::Failure::toJson() const {
    ordered_json values = ordered_json::object();
    if (auto* f = as<NoSuchLines>()) values["fileLines"] = f->fileLines;
    if (auto* f = as<NotAtLines>()) values["found"] = f->found;
    if (auto* f = as<NotAtBlock>()) values["found"] = f->found;
    return EnumCoder::encode(failureNames[index()], std::move(values));
}

SourceRef::Failure SourceRef::Failure::fromJson(const ordered_json& value) {
    const auto c = EnumCoder::decode(value, failureNames);
    switch (c.index) {
    case 0: return OutsideFolder{};
    case 1: return NotInCopy{};
    case 2: return NoSuchLines{Json::requiredInt(c.values, "fileLines")};
    case 3: return TooWide{};
    case 4: return TooShort{};
    case 5: return NotAtLines{Json::requiredInt(c.values, "found")};
    case 6: return NotInFile{};
    case 7: return DocumentNotRead{};
    case 8: return NoSuchBlock{};
    case 9: return NotAtBlock{Json::requiredString(c.values, "found")};
    case 10: return NotInDocument{};
    // Stands for index 11, the last name in the table.
    default: return DocumentByLine{};
    }
}

// The order serves the switch in Check::fromJson. Check::toJson spells the same names out, so both
// places must change together.
static constexpr std::array<std::string_view, 3> checkNames{"unchecked", "passed", "failed"};

ordered_json SourceRef::Check::toJson() const {
    if (auto* p = as<Passed>()) return EnumCoder::encodeUnlabelled("passed", rawValue(p->kind));
    if (auto* f = as<Failed>()) return EnumCoder::encodeUnlabelled("failed", f->failure.toJson());
    return EnumCoder::encode("unchecked");
}

SourceRef::Check SourceRef::Check::fromJson(const ordered_json& value) {
    const auto c = EnumCoder::decode(value, checkNames);
    switch (c.index) {
    case 0: return Unchecked{};
    case 1: return Passed{Json::asEnum<QuoteKind>(EnumCoder::unlabelled(c), "\"_0\"")};
    default: return Failed{Failure::fromJson(EnumCoder::unlabelled(c))};
    }
}

std::string SourceRef::location() const {
    if (passage) return passage->title ? *passage->title : passage->file;
    if (file && file->original) return *file->original;
    std::string out = path + ":" + std::to_string(from);
    if (to != from) out += "-" + std::to_string(to);
    return out;
}

ordered_json SourceRef::toJson() const {
    ordered_json out = ordered_json::object();
    out["path"] = path;
    out["from"] = from;
    out["to"] = to;
    out["quote"] = quote;
    out["check"] = check.toJson();
    if (passage) out["passage"] = passage->toJson();
    if (file) out["file"] = file->toJson();
    return out;
}

SourceRef SourceRef::fromJson(const ordered_json& value) {
    Json::asObject(value, "a source reference");
    // Both sorts of reference are read through the file constructor. A passage reference is stored
    // with its empty path and zero lines, so these fields are required for it too, and its passage
    // is added below.
    SourceRef ref(Json::requiredString(value, "path"), Json::requiredInt(value, "from"), Json::requiredInt(value, "to"),
                  Json::requiredString(value, "quote"), Check::fromJson(Json::required(value, "check")));
    if (const auto* p = Json::optional(value, "passage")) ref.passage = Passage::fromJson(*p);
    if (const auto* f = Json::optional(value, "file")) ref.file = CitedFile::fromJson(*f);
    return ref;
}

}  // namespace nivlet
