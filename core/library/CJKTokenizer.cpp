#include "library/CJKTokenizer.h"

#include <sqlite3.h>

#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/utf8.h>

#include "platform/HanOrKana.h"
#include "platform/Text.h"

namespace nivlet::CJKTokenizer {

namespace {

// One tokenizer of a table: the tokenizer it refines, made with the arguments that follow its name.
struct Refining {
    fts5_tokenizer inner{};
    Fts5Tokenizer* innerHandle = nullptr;
};

// Where a piece of a token stands in the source text, by its byte offsets in the token.
struct Span {
    int start, end;
    bool exact;  // the token has the size of its source text (folding changed no length)
    int from(int offset) const { return exact ? start + offset : start; }
    int to(int offset) const { return exact ? start + offset : end; }
};

// The tokens of one call: what the inner tokenizer gives, with runs of Han and kana cut up.
class Cutting {
public:
    using Emit = int (*)(void*, int, const char*, int, int, int);

    Cutting(void* context, Emit emit, bool query) : context_(context), emit_(emit), query_(query) {}

    int take(int flags, const char* token, int length, int start, int end) {
        const std::string_view whole(token, static_cast<std::size_t>(length));
        if (!Text::mayHoldHanOrKana(whole)) return pass(flags, token, length, start, end);
        // Each piece's offsets in the source text: exact where folding changed no length, else
        // the whole token's.
        const Span span{start, end, length == end - start};
        int rc = SQLITE_OK;
        Text::forEachHanOrKanaRun(whole, [&](std::string_view piece, bool hanOrKana) {
            const int offset = static_cast<int>(piece.data() - token);
            const int size = static_cast<int>(piece.size());
            rc = hanOrKana ? cut(piece, offset, span) : pass(0, piece.data(), size, span.from(offset), span.to(offset + size));
            return rc == SQLITE_OK;
        });
        return rc;
    }

private:
    int pass(int flags, const char* token, int length, int start, int end) {
        if (const int rc = flushPending(); rc != SQLITE_OK) return rc;
        return emit_(context_, flags, token, length, start, end);
    }

    int flushPending() {
        if (pending_.empty()) return SQLITE_OK;
        const std::string character = std::move(pending_);
        pending_.clear();
        return emit_(context_, 0, character.data(), static_cast<int>(character.size()), pendingStart_, pendingEnd_);
    }

    // A run of Han and kana standing at `offset` in its token.
    int cut(std::string_view run, int offset, const Span& span) {
        if (const int rc = flushPending(); rc != SQLITE_OK) return rc;
        std::vector<int>& bounds = bounds_;  // where each character begins, then where the last ends
        bounds.clear();
        const auto* bytes = reinterpret_cast<const uint8_t*>(run.data());
        const auto length = static_cast<int32_t>(run.size());
        for (int32_t i = 0; i < length;) {
            bounds.push_back(i);
            U8_FWD_1(bytes, i, length);
        }
        bounds.push_back(length);
        const std::size_t count = bounds.size() - 1;
        const auto piece = [&](std::size_t first, std::size_t last, int flags) {
            return emit_(context_, flags, run.data() + bounds[first], bounds[last] - bounds[first],
                         span.from(offset + bounds[first]), span.to(offset + bounds[last]));
        };
        if (query_) {
            // The pairs, one per position; the last character takes a position of its own only
            // when a token follows it in the query, so that the positions go on as in the text.
            if (count == 1) return piece(0, 1, 0);
            for (std::size_t k = 0; k + 1 < count; ++k)
                if (const int rc = piece(k, k + 2, 0); rc != SQLITE_OK) return rc;
            pending_.assign(run.data() + bounds[count - 1], run.data() + bounds[count]);
            pendingStart_ = span.from(offset + bounds[count - 1]);
            pendingEnd_ = span.to(offset + bounds[count]);
            return SQLITE_OK;
        }
        for (std::size_t k = 0; k < count; ++k) {
            if (const int rc = piece(k, k + 1, 0); rc != SQLITE_OK) return rc;
            if (k + 1 < count)
                if (const int rc = piece(k, k + 2, FTS5_TOKEN_COLOCATED); rc != SQLITE_OK) return rc;
        }
        return SQLITE_OK;
    }

    void* context_;
    Emit emit_;
    bool query_;
    std::vector<int> bounds_;
    std::string pending_;
    int pendingStart_ = 0, pendingEnd_ = 0;
};

int create(void* api, const char** arguments, int count, Fts5Tokenizer** made) {
    auto* fts5 = static_cast<fts5_api*>(api);
    const char* innerName = count > 0 ? arguments[0] : "unicode61";
    auto* refining = new (std::nothrow) Refining;
    if (refining == nullptr) return SQLITE_NOMEM;
    void* innerContext = nullptr;
    int rc = fts5->xFindTokenizer(fts5, innerName, &innerContext, &refining->inner);
    if (rc == SQLITE_OK)
        rc = refining->inner.xCreate(innerContext, count > 0 ? arguments + 1 : arguments, count > 0 ? count - 1 : 0,
                                     &refining->innerHandle);
    if (rc != SQLITE_OK) {
        delete refining;
        return rc;
    }
    *made = reinterpret_cast<Fts5Tokenizer*>(refining);
    return SQLITE_OK;
}

void destroy(Fts5Tokenizer* handle) {
    auto* refining = reinterpret_cast<Refining*>(handle);
    refining->inner.xDelete(refining->innerHandle);
    delete refining;
}

int tokenize(Fts5Tokenizer* handle, void* context, int flags, const char* text, int length, Cutting::Emit emit) {
    auto* refining = reinterpret_cast<Refining*>(handle);
    Cutting cutting(context, emit, (flags & FTS5_TOKENIZE_QUERY) != 0);
    try {
        return refining->inner.xTokenize(
            refining->innerHandle, &cutting, flags, text, length,
            [](void* cut, int tokenFlags, const char* token, int size, int start, int end) {
                try {
                    return static_cast<Cutting*>(cut)->take(tokenFlags, token, size, start, end);
                } catch (const std::bad_alloc&) {
                    return SQLITE_NOMEM;
                }
            });
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    }
}

}  // namespace

int registerOn(sqlite3* connection) {
    fts5_api* api = nullptr;
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(connection, "SELECT fts5(?1)", -1, &statement, nullptr);
    if (rc != SQLITE_OK) return rc;
    sqlite3_bind_pointer(statement, 1, &api, "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
    rc = sqlite3_finalize(statement);
    if (rc != SQLITE_OK) return rc;
    if (api == nullptr || api->iVersion < 2) return SQLITE_ERROR;
    fts5_tokenizer tokenizer{create, destroy, tokenize};
    return api->xCreateTokenizer(api, name, api, &tokenizer, nullptr);
}

}  // namespace nivlet::CJKTokenizer
