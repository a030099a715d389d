#pragma once

// A library with projects for the store's project and folder tests: documents saved into a
// project, highlights on them, and direct reads of the tables.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "library/LibraryStore.h"
#include "support/PassageDocuments.h"
#include "support/TempFolder.h"

namespace nivlet::test {

struct ProjectLibrary : ::testing::Test {
    using Value = SQLiteDatabase::Value;
    static constexpr Date now = 800'000'000;

    TempFolder folder;
    LibraryStore store{folder.path() / "library.sqlite", [] { return now; }};

    UUID document(const std::string& title, const std::optional<UUID>& project) {
        Document document = documentOf(title, {para("b1", "The moon pulls the sea. It rises twice a day.")});
        store.save(LibraryEntry(document, 0, std::nullopt, std::nullopt), project);
        return document.id;
    }

    // A highlight of the document, filed where the store files it.
    UUID highlight(const std::optional<UUID>& document, const std::optional<UUID>& project = std::nullopt) {
        Highlight h;
        h.id = UUID::random();
        h.kind = Highlight::Kind::selection;
        h.text = "pulls the sea " + h.id.string();
        h.documentID = document;
        h.projectID = project;
        h.highlightedAt = now;
        return store.addHighlight(h).highlight().id;
    }

    // The project a highlight is filed under, checked against the key column.
    std::optional<UUID> projectOf(const UUID& highlight) {
        const auto id = store.highlight(highlight)->projectID;
        const auto consistent = integer(
            "SELECT count(*) FROM highlights h LEFT JOIN projects p ON p.key = h.project_key "
            "WHERE h.id = ? AND h.project_id IS p.id",
            {Value::text(highlight.string())});
        EXPECT_EQ(consistent, 1) << "project key and id of the highlight disagree";
        return id;
    }

    const Project& named(const std::vector<Project>& projects, const UUID& id) {
        for (const Project& project : projects)
            if (project.id == id) return project;
        throw std::runtime_error("no such project");
    }
    Project listed(const UUID& id) { return named(store.projects(), id); }

    std::optional<std::int64_t> integer(const std::string& sql, const std::vector<Value>& arguments = {}) {
        return store.withDatabase(
            [&](LibraryDatabase& database) { return database.connection().integerValue(sql, arguments); });
    }
    void run(const std::string& sql, const std::vector<Value>& arguments = {}) {
        store.withDatabase([&](LibraryDatabase& database) { database.connection().run(sql, arguments); });
    }
    // Every row of the project tables and the highlights' projects, to see that a refused
    // operation changed nothing.
    std::string snapshot() {
        return store.withDatabase([](LibraryDatabase& database) {
            std::string out;
            for (const char* sql : {"SELECT key || id || name FROM projects ORDER BY key",
                                    "SELECT id || project_key || coalesce(parent_id, '-') FROM project_folders ORDER BY id",
                                    "SELECT id || project_key || page || coalesce(parent_id, '-') || "
                                    "coalesce(folder_id, '-') FROM project_documents ORDER BY id",
                                    "SELECT id || coalesce(project_key, '-') || coalesce(project_id, '-') FROM "
                                    "highlights ORDER BY id"}) {
                SQLiteDatabase::Rows rows(database.connection(), sql);
                while (rows.next()) out += rows.text(0).value_or("?") + "\n";
            }
            return out;
        });
    }
};

// Runs `call` and expects the project error with this sentence.
template <class Call>
void expectRefused(Call&& call, ProjectError::Case expected) {
    try {
        call();
        ADD_FAILURE() << "not refused; expected: " << ProjectError::description(expected);
    } catch (const ProjectError& error) {
        EXPECT_EQ(error.errorCase(), expected) << error.what();
        EXPECT_EQ(error.what(), std::string(ProjectError::description(expected)));
    }
}

}  // namespace nivlet::test
