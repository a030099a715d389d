#include "library/SchemaShape.h"

#include <vector>

#include "library/LibraryDatabase.h"

namespace nivlet::LibrarySchema {

SchemaShape shapeOf(SQLiteDatabase& connection) {
    SchemaShape shape;
    SQLiteDatabase::Rows rows(connection,
                              "SELECT t.name, c.name FROM pragma_table_list AS t, pragma_table_info(t.name) AS c "
                              "WHERE t.schema = 'main' AND t.type IN ('table', 'virtual') "
                              "AND t.name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
    while (rows.next()) shape[rows.text(0).value_or("")].insert(rows.text(1).value_or(""));
    return shape;
}

const SchemaShape& shapeAt(std::int64_t version) {
    static const std::vector<SchemaShape> shapes = [] {
        std::vector<SchemaShape> all;
        SQLiteDatabase memory(":memory:");
        memory.execute("PRAGMA foreign_keys = ON");
        all.push_back(shapeOf(memory));
        for (const auto& step : LibraryDatabase::migrations()) {
            step(memory);
            all.push_back(shapeOf(memory));
        }
        return all;
    }();
    return shapes.at(static_cast<std::size_t>(version));
}

const SchemaShape& currentShape() {
    static const SchemaShape shape = {
        {"documents",
         {"key", "id", "title", "source_kind", "source_app", "source_url", "created_at", "word_count", "token_count",
          "position", "words_read", "last_opened_at", "finished_at", "has_section_plan", "blocks_hash", "revision",
          "shelf", "passages_state", "partial"}},
        {"document_bodies", {"document_key", "encoding", "data"}},
        {"documents_fts", {"title", "body"}},
        {"projects", {"key", "id", "name", "dot", "created_at", "inbox"}},
        {"project_sources",
         {"id", "project_key", "kind", "document_key", "title", "location", "added_at", "file_count"}},
        {"project_folders", {"id", "project_key", "parent_id", "name", "created_at"}},
        {"project_documents", {"id", "document_key", "project_key", "folder_id", "page", "parent_id", "added_at"}},
        {"read_documents", {"document_key", "imported_at", "saved_at", "opened_at", "skimmed_at", "read_at", "last_at"}},
        {"read_sections",
         {"document_key", "first_token", "end_token", "opened_at", "focused_seconds", "estimated_seconds", "passed_at",
          "read_at", "marked"}},
        {"passages", {"id", "document_key", "block", "heading", "thread_id"}},
        {"passages_fts", {"context", "text"}},
        {"highlights",
         {"id", "kind", "text", "original", "sentence", "sentence_id", "block", "claim_id", "sources", "document_key",
          "document_id", "document_title", "source_app", "source_url", "project_key", "project_id", "highlighted_at",
          "reworded_at", "folder_path", "words", "why", "colour"}},
        {"import_items", {"id", "kind", "location", "state", "detail", "document_id", "added_at", "in_hand"}},
        {"margin_threads", {"id", "document_key", "created_at", "body", "passages_state"}},
    };
    return shape;
}

bool fits(const SchemaShape& shape, std::int64_t version) {
    if (version < 0 || version > LibraryDatabase::supportedVersion) return false;
    if (version < LibraryDatabase::supportedVersion) return shape == shapeAt(version);
    for (const auto& [table, columns] : currentShape()) {
        const auto found = shape.find(table);
        if (found == shape.end()) return false;
        for (const auto& column : columns) {
            if (!found->second.contains(column)) return false;
        }
    }
    return true;
}

}  // namespace nivlet::LibrarySchema
