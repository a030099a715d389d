#pragma once

struct sqlite3;

namespace nivlet::CJKTokenizer {

// The full-text tokenizer of the library's tables, registered on every connection under this
// name. It refines another tokenizer, named after it with that one's arguments
// ("nivlet_cjk unicode61 remove_diacritics 2"): tokens without Han ideographs or kana pass as
// the other tokenizer made them, so Latin, Greek, Cyrillic and Korean text is indexed and found
// exactly as before. Chinese and Japanese are written without spaces, and the other tokenizer
// keeps a whole run of them as one token, so a word inside a run could never be found. Such a
// run is indexed character by character, each character also carrying the pair it opens with
// the next at the same position; a query's run becomes the pairs it holds, one per position
// (a lone character stays one). A query therefore finds a run in a passage exactly where the
// passage's text holds it, whatever the words around it, and a single character finds every
// passage that holds it.
inline constexpr const char* name = "nivlet_cjk";

// Registers the tokenizer on a connection. Returns SQLite's result code: SQLITE_OK, or the
// error met (no FTS5 in this SQLite).
int registerOn(sqlite3* connection);

}  // namespace nivlet::CJKTokenizer
