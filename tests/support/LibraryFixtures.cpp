#include "support/LibraryFixtures.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "library/DocumentBody.h"
#include "library/LibraryDatabase.h"

namespace nivlet::librarytest {

namespace fs = std::filesystem;
using Value = SQLiteDatabase::Value;

std::string fileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

int modeOf(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return -1;
    return static_cast<int>(info.st_mode & 07777);
}

namespace {

void seed(SQLiteDatabase& db, std::int64_t version) {
    // Three documents: one part read, one finished, one never opened.
    db.execute(R"sql(
INSERT INTO documents (key, id, title, source_kind, created_at, word_count, token_count, position,
                       last_opened_at, finished_at, blocks_hash)
VALUES (1, '00000000-0000-4000-8000-000000000001', 'Part read', 'web', 100, 50, 50, 10, 150, NULL, 'h1'),
       (2, '00000000-0000-4000-8000-000000000002', 'Finished', 'file', 200, 40, 41, 41, NULL, 250, 'h2'),
       (3, '00000000-0000-4000-8000-000000000003', 'Unread', 'paste', 300, 30, 30, 0, NULL, NULL, 'h3');
INSERT INTO documents_fts (rowid, title, body) VALUES (1, 'Part read', 'text'), (2, 'Finished', 'text'),
                                                      (3, 'Unread', 'text');
INSERT INTO document_bodies (document_key, encoding, data) VALUES (1, 0, x'7b7d'), (2, 0, x'7b7d'), (3, 0, x'7b7d');
)sql");
    if (version >= 4 && version < 23) {
        // Document 1 is a page of both projects (the second row is dropped when pages are
        // merged), document 2 is a child page of the second project's page of document 1,
        // and a source of the first project; document 3 is filed nowhere.
        db.execute(R"sql(
INSERT INTO projects (key, id, name, dot, created_at)
VALUES (1, 'P1', 'Older', 0, 10), (2, 'P2', 'Newer', 1, 20);
INSERT INTO project_pages (id, project_key, document_key, parent_id, added_at)
VALUES ('page-1a', 1, 1, NULL, 30), ('page-1b', 2, 1, NULL, 31), ('page-2', 2, 2, 'page-1b', 32);
INSERT INTO project_sources (id, project_key, kind, document_key, title, location, added_at)
VALUES ('source-2', 1, 'document', 2, NULL, NULL, 33), ('source-f', 1, 'folder', NULL, 'Notes', '/tmp/notes', 34);
)sql");
    }
    if (version >= 8 && version < 25) {
        db.execute(R"sql(
INSERT INTO kept_ideas (id, kind, text, document_key, document_id, document_title, kept_at)
VALUES ('idea-sentence', 'sentence', 'A sentence.', 1, '00000000-0000-4000-8000-000000000001', 'Part read', 40),
       ('idea-selection', 'selection', 'words', 3, '00000000-0000-4000-8000-000000000003', 'Unread', 41),
       ('idea-typed', 'typed', 'typed by hand', NULL, NULL, 'None', 42),
       ('idea-other', 'quote', 'a quote', NULL, NULL, 'None', 43);
)sql");
    }
    if (version >= 19) {
        const char* threads = version < 25
            ? "INSERT INTO margin_threads (id, document_key, idea_id, created_at, body) VALUES "
              "('thread-keep', 1, 'idea-sentence', 50, '{\"kind\":\"keep\",\"notes\":[]}'), "
              "('thread-note', 1, NULL, 51, '{\"kind\":\"note\",\"notes\":[]}')"
            : "INSERT INTO margin_threads (id, document_key, created_at, body) VALUES "
              "('thread-note', 1, 51, '{\"kind\":\"note\",\"notes\":[]}')";
        db.execute(threads);
    }
    if (version >= 7) {
        db.execute("INSERT INTO passages (document_key, block, heading) VALUES (1, 0, 'Intro')");
        db.execute("INSERT INTO passages_fts (rowid, context, text) VALUES (last_insert_rowid(), 'Intro', 'text')");
    }
    if (version >= 23) {
        db.execute(R"sql(
INSERT INTO projects (key, id, name, dot, created_at) VALUES (1, 'P1', 'Older', 0, 10);
INSERT INTO project_documents (id, document_key, project_key, page, added_at)
VALUES ('pd-1', 1, 1, 0, 30), ('pd-2', 2, 1, 0, 31), ('pd-3', 3, 1, 0, 32);
)sql");
    }
    if (version >= 25) {
        db.execute(R"sql(
INSERT INTO highlights (id, kind, text, document_key, document_id, document_title, highlighted_at)
VALUES ('idea-sentence', 'sentence', 'A sentence.', 1, '00000000-0000-4000-8000-000000000001', 'Part read', 40);
)sql");
    }
}

}  // namespace

void makeLibraryAt(const fs::path& path, std::int64_t version) {
    SQLiteDatabase db(path);
    db.execute("PRAGMA foreign_keys = ON");
    const auto& steps = LibraryDatabase::migrations();
    for (std::int64_t i = 0; i < version; ++i) {
        db.execute("BEGIN IMMEDIATE");
        steps[static_cast<std::size_t>(i)](db);
        db.execute("PRAGMA user_version = " + std::to_string(i + 1));
        db.execute("COMMIT");
    }
    if (version > 0) seed(db, version);
}

void giveReadableBodies(const fs::path& path, const std::vector<std::string>& texts) {
    SQLiteDatabase db(path);
    for (std::size_t i = 0; i < texts.size() && i < 3; ++i) {
        const auto key = static_cast<std::int64_t>(i + 1);
        const auto id = *UUID::parse("00000000-0000-4000-8000-00000000000" + std::to_string(key));
        const DocumentBody body(Document(id, "Document " + std::to_string(key), Source(Source::Kind::file), 0,
                                         {Block("b1", Block::Kind::paragraph(), {Run(texts[i])})}));
        db.run("UPDATE document_bodies SET encoding = ?, data = ? WHERE document_key = ?",
               {Value::integer(static_cast<std::int64_t>(body.encoding)), Value::blob(body.data), Value::integer(key)});
    }
}

std::string schemaOf(SQLiteDatabase& db) {
    std::vector<std::string> lines;
    std::vector<std::pair<std::string, std::string>> objects;
    {
        SQLiteDatabase::Rows rows(db,
                                  "SELECT type, name, tbl_name FROM sqlite_schema "
                                  "WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name");
        while (rows.next()) {
            const std::string type = *rows.text(0), name = *rows.text(1), table = *rows.text(2);
            lines.push_back(type + " " + name + " on " + table);
            if (type == "table") objects.emplace_back(type, name);
        }
    }
    for (const auto& [type, table] : objects) {
        int position = 0;
        SQLiteDatabase::Rows columns(db, "SELECT name, type, \"notnull\", dflt_value, pk, hidden "
                                         "FROM pragma_table_xinfo(?)",
                                     {Value::text(table)});
        while (columns.next()) {
            lines.push_back("column " + table + " " + std::to_string(position++) + " " + *columns.text(0) + " " +
                            columns.text(1).value_or("") + " nn=" + std::to_string(columns.integer(2)) +
                            " default=" + columns.text(3).value_or("none") + " pk=" +
                            std::to_string(columns.integer(4)) + " hidden=" + std::to_string(columns.integer(5)));
        }
        std::vector<std::string> indexes;
        {
            SQLiteDatabase::Rows list(db, "SELECT name, \"unique\", origin, partial FROM pragma_index_list(?)",
                                      {Value::text(table)});
            while (list.next()) {
                indexes.push_back(*list.text(0));
                lines.push_back("index " + table + " " + *list.text(0) + " unique=" + std::to_string(list.integer(1)) +
                                " origin=" + *list.text(2) + " partial=" + std::to_string(list.integer(3)));
            }
        }
        for (const auto& index : indexes) {
            SQLiteDatabase::Rows keys(db, "SELECT seqno, cid, name, \"desc\", key FROM pragma_index_xinfo(?)",
                                      {Value::text(index)});
            while (keys.next()) {
                if (keys.integer(4) == 0) continue;
                lines.push_back("index-column " + index + " " + std::to_string(keys.integer(0)) + " " +
                                std::to_string(keys.integer(1)) + " " + keys.text(2).value_or("<expr>") +
                                " desc=" + std::to_string(keys.integer(3)));
            }
        }
        SQLiteDatabase::Rows keys(db, "SELECT id, seq, \"table\", \"from\", \"to\", on_update, on_delete "
                                      "FROM pragma_foreign_key_list(?)",
                                  {Value::text(table)});
        while (keys.next()) {
            lines.push_back("foreign-key " + table + " " + *keys.text(3) + " -> " + *keys.text(2) + "(" +
                            keys.text(4).value_or("") + ") delete " + *keys.text(6) + " update " + *keys.text(5));
        }
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
}

}  // namespace nivlet::librarytest
