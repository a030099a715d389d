#include "model/Document.h"

#include <exception>

#include "platform/Text.h"

namespace nivlet {

ordered_json Document::toJson() const {
    ordered_json out = ordered_json::object();
    out["id"] = id.string();
    out["title"] = title;
    out["source"] = source.toJson();
    out["createdAt"] = Json::finite(createdAt, "\"createdAt\"");
    ordered_json list = ordered_json::array();
    for (const Block& b : blocks) list.push_back(b.toJson());
    out["blocks"] = std::move(list);
    if (sectionPlan) out["sectionPlan"] = sectionPlan->toJson();
    if (salience) out["salience"] = salience->toJson();
    if (generated) out["generated"] = generated->toJson();
    if (claims) {
        ordered_json c = ordered_json::array();
        for (const Claim& claim : *claims) c.push_back(claim.toJson());
        out["claims"] = std::move(c);
    }
    if (secretsConfirmed) out["secretsConfirmed"] = *secretsConfirmed;
    if (blocksMinted) out["blocksMinted"] = *blocksMinted;
    if (editedAt) out["editedAt"] = Json::finite(*editedAt, "\"editedAt\"");
    if (session) out["session"] = session->toJson();
    if (revision) out["revision"] = revision->toJson();
    return out;
}

namespace {

// The document record from its tree; its blocks from `readBlocks`, called where the blocks are
// read in turn, so that an error in them is reported in the same order however they were read.
template <class ReadBlocks>
Document documentFrom(const ordered_json& value, ReadBlocks readBlocks) {
    Json::asObject(value, "a document");
    Document d;
    d.id = Json::requiredUUID(value, "id");
    d.title = Json::requiredString(value, "title");
    d.source = Source::fromJson(Json::required(value, "source"));
    d.createdAt = Json::requiredDouble(value, "createdAt");
    d.blocks = readBlocks(Json::requiredArray(value, "blocks"));
    if (const auto* v = Json::optional(value, "sectionPlan")) d.sectionPlan = SectionPlan::fromJson(*v);
    if (const auto* v = Json::optional(value, "salience")) d.salience = Salience::fromJson(*v);
    if (const auto* v = Json::optional(value, "generated")) d.generated = GeneratedPage::fromJson(*v);
    if (const auto* v = Json::optionalArray(value, "claims")) d.claims = Json::list(*v, Claim::fromJson);
    d.secretsConfirmed = Json::optionalBool(value, "secretsConfirmed");
    d.blocksMinted = Json::optionalInt(value, "blocksMinted");
    d.editedAt = Json::optionalDouble(value, "editedAt");
    if (const auto* v = Json::optional(value, "session")) d.session = PageSession::fromJson(*v);
    if (const auto* v = Json::optional(value, "revision")) d.revision = Revision::fromJson(*v);
    return d;
}

// Builds a stored document's tree as it is read, except its blocks: the tree of each block
// becomes a Block as soon as it is complete and is dropped, so that the tree of every block
// is never held at once (for a document of many short blocks, several times their size).
// The tree keeps an empty "blocks" array; the first block that cannot be read is kept to be
// reported where the blocks are read. Nesting is bounded as outside JSON is.
class BlockStreamingTree {
public:
    using Tree = ordered_json;
    using Builder = nlohmann::detail::json_sax_dom_parser<Tree>;

    explicit BlockStreamingTree(Tree& root) : root_(root, /*allow_exceptions=*/false) {}

    bool null() { return scalar([](Builder& b) { return b.null(); }); }
    bool boolean(bool v) { return scalar([&](Builder& b) { return b.boolean(v); }); }
    bool number_integer(Tree::number_integer_t v) { return scalar([&](Builder& b) { return b.number_integer(v); }); }
    bool number_unsigned(Tree::number_unsigned_t v) { return scalar([&](Builder& b) { return b.number_unsigned(v); }); }
    bool number_float(Tree::number_float_t v, const Tree::string_t& text) {
        return scalar([&](Builder& b) { return b.number_float(v, text); });
    }
    bool string(Tree::string_t& v) { return scalar([&](Builder& b) { return b.string(v); }); }
    bool binary(Tree::binary_t&) { return false; }  // JSON text has none
    bool start_object(std::size_t n) { return open([&](Builder& b) { return b.start_object(n); }); }
    bool start_array(std::size_t n) {
        if (depth_ == 1 && blocksNext_) {
            blocksNext_ = false;
            inBlocks_ = true;
            ++depth_;
            return root_.start_array(n);
        }
        return open([&](Builder& b) { return b.start_array(n); });
    }
    bool key(Tree::string_t& k) {
        if (depth_ == 1) {
            // A repeated key replaces the earlier value, as in a tree.
            blocksNext_ = k == "blocks";
            if (blocksNext_) {
                blocks_.clear();
                failure_ = nullptr;
            }
        }
        return builder().key(k);
    }
    bool end_object() { return close([](Builder& b) { return b.end_object(); }); }
    bool end_array() {
        if (inBlocks_ && depth_ == 2) {
            inBlocks_ = false;
            --depth_;
            return root_.end_array();
        }
        return close([](Builder& b) { return b.end_array(); });
    }
    template <class Exception>
    bool parse_error(std::size_t at, const std::string& token, const Exception& error) {
        return root_.parse_error(at, token, error);
    }

    // The blocks read, or the first error met reading them.
    std::vector<Block> blocks() {
        if (failure_) std::rethrow_exception(failure_);
        return std::move(blocks_);
    }

private:
    bool startsBlock() const { return inBlocks_ && depth_ == 2 && !block_; }
    Builder& builder() { return block_ ? *block_ : root_; }

    void take(const Tree& tree) {
        if (failure_) return;
        try {
            blocks_.push_back(Block::fromJson(tree));
        } catch (...) {
            failure_ = std::current_exception();
        }
    }
    template <class Event>
    bool scalar(Event event) {
        if (depth_ == 1) blocksNext_ = false;
        if (startsBlock()) {  // a block that is no object: reading it reports the error
            Tree value;
            Builder single(value, /*allow_exceptions=*/false);
            event(single);
            take(value);
            return true;
        }
        return event(builder());
    }
    template <class Event>
    bool open(Event event) {
        if (depth_ >= Json::maxDepth) return false;
        if (depth_ == 1) blocksNext_ = false;
        if (startsBlock()) {
            blockTree_ = Tree();
            block_.emplace(blockTree_, /*allow_exceptions=*/false);
        }
        ++depth_;
        return event(builder());
    }
    template <class Event>
    bool close(Event event) {
        --depth_;
        const bool closed = event(builder());
        if (block_ && depth_ == 2) {
            block_.reset();
            take(blockTree_);
            blockTree_ = Tree();
        }
        return closed;
    }

    Builder root_;
    std::optional<Builder> block_;  // the block being read
    Tree blockTree_;
    std::size_t depth_ = 0;
    bool blocksNext_ = false;  // the root's "blocks" key was just read
    bool inBlocks_ = false;
    std::vector<Block> blocks_;
    std::exception_ptr failure_;
};

}  // namespace

Document Document::fromJson(const ordered_json& value) {
    return documentFrom(value, [](const ordered_json& blocks) { return Json::list(blocks, Block::fromJson); });
}

Document Document::decoded(std::string_view body) {
    // JSON text never holds a NUL byte, and nlohmann's reader would take one as the end.
    ordered_json root;
    BlockStreamingTree reader(root);
    if (body.find('\0') != std::string_view::npos || !Text::isValidUTF8(body) ||
        !ordered_json::sax_parse(body.begin(), body.end(), &reader, nlohmann::json::input_format_t::json, true))
        throw DecodingError("The given data was not valid JSON.");
    return documentFrom(root, [&](const ordered_json&) { return reader.blocks(); });
}

}  // namespace nivlet
