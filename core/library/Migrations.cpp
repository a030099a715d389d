// The numbered steps that take a library from any earlier schema, and from an empty file,
// to the current one. Each runs inside its own transaction (LibraryDatabase::migrate) with
// foreign keys enforced. Steps that are written are never changed: a library on disk may
// stand at any of them.

#include "library/LibraryDatabase.h"
#include "library/LibraryStoreError.h"
#include "platform/UUID.h"

namespace nivlet {

namespace {

using Value = SQLiteDatabase::Value;
using Migration = LibraryDatabase::Migration;
using Migrations = LibraryDatabase::Migrations;

Migration sql(const char* text) {
    return [text](SQLiteDatabase& db) { db.execute(text); };
}

// FTS5's secure-delete option needs a newer SQLite than some systems carry; without it
// the index keeps working, so a refusal is ignored.
void switchSecureDeleteOn(SQLiteDatabase& db) {
    try {
        db.execute("INSERT INTO passages_fts (passages_fts, rank) VALUES ('secure-delete', 1)");
    } catch (const LibraryStoreError&) {
    }
}

std::int64_t fallbackProject(SQLiteDatabase& db) {
    return LibraryDatabase::fallbackProject(db, std::nullopt, systemNow());
}

void migration23(SQLiteDatabase& db) {
    // A document that was a page in two projects keeps only its first page row, so a child
    // page of the other project points at a row that is never copied until the parents
    // are cleared below. Checking foreign keys at the end of the step instead of the end of
    // each statement lets such a library migrate.
    db.execute("PRAGMA defer_foreign_keys = ON");
    db.execute(R"sql(
ALTER TABLE projects ADD COLUMN inbox INTEGER NOT NULL DEFAULT 0;
CREATE TABLE project_folders (
    id TEXT PRIMARY KEY,
    project_key INTEGER NOT NULL REFERENCES projects (key) ON DELETE CASCADE,
    parent_id TEXT REFERENCES project_folders (id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    created_at REAL NOT NULL
) WITHOUT ROWID;
CREATE INDEX project_folders_project ON project_folders (project_key);
CREATE INDEX project_folders_parent ON project_folders (parent_id);
CREATE TABLE project_documents (
    id TEXT PRIMARY KEY,
    document_key INTEGER NOT NULL UNIQUE REFERENCES documents (key) ON DELETE CASCADE,
    project_key INTEGER NOT NULL REFERENCES projects (key) ON DELETE CASCADE,
    folder_id TEXT REFERENCES project_folders (id) ON DELETE SET NULL,
    page INTEGER NOT NULL DEFAULT 0,
    parent_id TEXT REFERENCES project_documents (id) ON DELETE SET NULL,
    added_at REAL NOT NULL
) WITHOUT ROWID;
CREATE INDEX project_documents_project ON project_documents (project_key);
CREATE INDEX project_documents_folder ON project_documents (folder_id);
CREATE INDEX project_documents_parent ON project_documents (parent_id);
INSERT OR IGNORE INTO project_documents (id, document_key, project_key, page, parent_id, added_at)
    SELECT id, document_key, project_key, 1, parent_id, added_at FROM project_pages ORDER BY added_at, id;
INSERT OR IGNORE INTO project_documents (id, document_key, project_key, page, added_at)
    SELECT id, document_key, project_key, 0, added_at FROM project_sources
    WHERE kind = 'document' AND document_key IS NOT NULL ORDER BY added_at, id;
UPDATE project_documents SET parent_id = NULL
    WHERE parent_id IS NOT NULL AND NOT EXISTS (
        SELECT 1 FROM project_documents p
        WHERE p.id = project_documents.parent_id AND p.project_key = project_documents.project_key
          AND p.page = 1 AND p.parent_id IS NULL);
DELETE FROM project_sources WHERE kind = 'document';
DROP TABLE project_pages;
UPDATE kept_ideas SET
    project_key = (SELECT pd.project_key FROM project_documents pd WHERE pd.document_key = kept_ideas.document_key),
    project_id = (SELECT p.id FROM project_documents pd JOIN projects p ON p.key = pd.project_key
                  WHERE pd.document_key = kept_ideas.document_key)
    WHERE document_key IS NOT NULL;
)sql");

    struct Unfiled {
        std::int64_t key;
        std::optional<double> createdAt;
    };
    std::vector<Unfiled> unfiled;
    {
        SQLiteDatabase::Rows rows(db,
                                  "SELECT d.key, d.created_at FROM documents d WHERE NOT EXISTS "
                                  "(SELECT 1 FROM project_documents pd WHERE pd.document_key = d.key)");
        while (rows.next()) unfiled.push_back({rows.integer(0), rows.optionalReal(1)});
    }
    if (!unfiled.empty()) {
        const std::int64_t project = fallbackProject(db);
        for (const auto& document : unfiled) {
            db.run("INSERT INTO project_documents (id, document_key, project_key, added_at) VALUES (?, ?, ?, ?)",
                   {Value::text(UUID::random().string()), Value::integer(document.key), Value::integer(project),
                    Value::real(document.createdAt.value_or(systemNow()))});
        }
    }
    db.run(
        "UPDATE kept_ideas SET project_key = (SELECT pd.project_key FROM project_documents pd "
        "WHERE pd.document_key = kept_ideas.document_key) "
        "WHERE project_key IS NULL AND document_key IS NOT NULL");
    if (db.integerValue("SELECT 1 FROM kept_ideas WHERE project_key IS NULL LIMIT 1")) {
        db.run("UPDATE kept_ideas SET project_key = ? WHERE project_key IS NULL",
               {Value::integer(fallbackProject(db))});
    }
    db.run(
        "UPDATE kept_ideas SET project_id = (SELECT id FROM projects WHERE projects.key = kept_ideas.project_key) "
        "WHERE project_key IS NOT NULL");
}

Migrations makeMigrations() {
    Migrations steps;
    // 1
    steps.push_back(sql(R"sql(
CREATE TABLE documents (
    key INTEGER PRIMARY KEY,
    id TEXT NOT NULL UNIQUE,
    title TEXT NOT NULL,
    source_kind TEXT NOT NULL,
    source_app TEXT,
    source_url TEXT,
    created_at REAL NOT NULL,
    word_count INTEGER NOT NULL,
    token_count INTEGER NOT NULL,
    position INTEGER NOT NULL DEFAULT 0,
    words_read INTEGER NOT NULL DEFAULT 0,
    last_opened_at REAL,
    finished_at REAL,
    has_section_plan INTEGER NOT NULL DEFAULT 0,
    blocks_hash TEXT NOT NULL,
    revision INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX documents_recent ON documents (coalesce(last_opened_at, created_at) DESC);
CREATE INDEX documents_blocks_hash ON documents (blocks_hash);
CREATE TABLE document_bodies (
    document_key INTEGER PRIMARY KEY REFERENCES documents (key) ON DELETE CASCADE,
    encoding INTEGER NOT NULL,
    data BLOB NOT NULL
);
CREATE TABLE quizzes (
    document_key INTEGER NOT NULL REFERENCES documents (key) ON DELETE CASCADE,
    section INTEGER NOT NULL,
    content_hash TEXT NOT NULL,
    quiz BLOB NOT NULL,
    PRIMARY KEY (document_key, section)
) WITHOUT ROWID;
CREATE TABLE checks (
    document_key INTEGER NOT NULL REFERENCES documents (key) ON DELETE CASCADE,
    ordinal INTEGER NOT NULL,
    section INTEGER NOT NULL,
    wpm INTEGER NOT NULL,
    asked INTEGER NOT NULL,
    first_try INTEGER NOT NULL,
    date REAL NOT NULL,
    result BLOB NOT NULL,
    PRIMARY KEY (document_key, ordinal)
) WITHOUT ROWID;
CREATE INDEX checks_date ON checks (date);
CREATE VIRTUAL TABLE documents_fts USING fts5(title, body, tokenize = 'unicode61 remove_diacritics 2');
CREATE TRIGGER documents_fts_delete AFTER DELETE ON documents BEGIN
    DELETE FROM documents_fts WHERE rowid = old.key;
END;
)sql"));
    // 2
    steps.push_back(sql("ALTER TABLE documents ADD COLUMN todo TEXT;\n"
                        "ALTER TABLE documents ADD COLUMN todo_done REAL;"));
    // 3
    steps.push_back(sql("ALTER TABLE documents ADD COLUMN shelf TEXT;"));
    // 4
    steps.push_back(sql(R"sql(
CREATE TABLE projects (
    key INTEGER PRIMARY KEY,
    id TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    dot INTEGER NOT NULL DEFAULT 0,
    created_at REAL NOT NULL
);
CREATE TABLE project_sources (
    id TEXT PRIMARY KEY,
    project_key INTEGER NOT NULL REFERENCES projects (key) ON DELETE CASCADE,
    kind TEXT NOT NULL,
    document_key INTEGER REFERENCES documents (key) ON DELETE CASCADE,
    title TEXT,
    location TEXT,
    added_at REAL NOT NULL,
    UNIQUE (project_key, document_key)
) WITHOUT ROWID;
CREATE INDEX project_sources_document ON project_sources (document_key);
CREATE TABLE project_pages (
    id TEXT PRIMARY KEY,
    project_key INTEGER NOT NULL REFERENCES projects (key) ON DELETE CASCADE,
    document_key INTEGER NOT NULL REFERENCES documents (key) ON DELETE CASCADE,
    parent_id TEXT REFERENCES project_pages (id) ON DELETE SET NULL,
    added_at REAL NOT NULL,
    UNIQUE (project_key, document_key)
) WITHOUT ROWID;
CREATE INDEX project_pages_document ON project_pages (document_key);
CREATE INDEX project_pages_parent ON project_pages (parent_id);
)sql"));
    // 5
    steps.push_back(sql(R"sql(
ALTER TABLE project_sources ADD COLUMN repo_remote TEXT;
ALTER TABLE project_sources ADD COLUMN repo_commit TEXT;
ALTER TABLE project_sources ADD COLUMN repo_pinned_at REAL;
ALTER TABLE project_sources ADD COLUMN repo_subfolder TEXT;
CREATE TABLE repo_consents (
    path TEXT PRIMARY KEY,
    provider TEXT NOT NULL,
    plan TEXT NOT NULL,
    terms TEXT NOT NULL,
    accepted_at REAL NOT NULL
) WITHOUT ROWID;
)sql"));
    // 6
    steps.push_back(sql(R"sql(
CREATE TABLE read_documents (
    document_key INTEGER PRIMARY KEY REFERENCES documents (key) ON DELETE CASCADE,
    imported_at REAL,
    saved_at REAL,
    opened_at REAL,
    skimmed_at REAL,
    read_at REAL,
    last_at REAL
);
CREATE TABLE read_sections (
    document_key INTEGER NOT NULL REFERENCES documents (key) ON DELETE CASCADE,
    first_token INTEGER NOT NULL,
    end_token INTEGER NOT NULL,
    opened_at REAL NOT NULL,
    focused_seconds REAL NOT NULL DEFAULT 0,
    estimated_seconds REAL NOT NULL DEFAULT 0,
    passed_at REAL,
    read_at REAL,
    marked INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (document_key, first_token, end_token)
) WITHOUT ROWID;
INSERT INTO read_documents (document_key, opened_at, read_at, last_at)
    SELECT key, coalesce(last_opened_at, finished_at, created_at), finished_at,
           coalesce(finished_at, last_opened_at, created_at)
    FROM documents WHERE finished_at IS NOT NULL OR position > 0;
)sql"));
    // 7
    steps.push_back([](SQLiteDatabase& db) {
        db.execute(R"sql(
ALTER TABLE documents ADD COLUMN passages_state INTEGER NOT NULL DEFAULT 0;
CREATE INDEX documents_passages_state ON documents (passages_state);
CREATE TABLE passages (
    id INTEGER PRIMARY KEY,
    document_key INTEGER NOT NULL REFERENCES documents (key) ON DELETE CASCADE,
    block INTEGER NOT NULL,
    heading TEXT
);
CREATE INDEX passages_document ON passages (document_key);
CREATE VIRTUAL TABLE passages_fts USING fts5(context, text, tokenize = 'unicode61 remove_diacritics 2');
CREATE TRIGGER passages_fts_delete AFTER DELETE ON passages BEGIN
    DELETE FROM passages_fts WHERE rowid = old.id;
END;
)sql");
        switchSecureDeleteOn(db);
    });
    // 8
    steps.push_back(sql(R"sql(
ALTER TABLE documents ADD COLUMN partial INTEGER NOT NULL DEFAULT 0;
CREATE INDEX documents_source_url ON documents (source_url);
CREATE TABLE kept_ideas (
    id TEXT PRIMARY KEY,
    kind TEXT NOT NULL,
    text TEXT NOT NULL,
    original TEXT,
    sentence TEXT,
    sentence_id TEXT,
    block INTEGER,
    claim_id TEXT,
    sources BLOB,
    document_key INTEGER REFERENCES documents (key) ON DELETE SET NULL,
    document_id TEXT,
    document_title TEXT NOT NULL,
    source_app TEXT,
    source_url TEXT,
    project_key INTEGER REFERENCES projects (key) ON DELETE SET NULL,
    project_id TEXT,
    kept_at REAL NOT NULL,
    reworded_at REAL
) WITHOUT ROWID;
CREATE INDEX kept_ideas_document ON kept_ideas (document_id);
CREATE INDEX kept_ideas_document_key ON kept_ideas (document_key);
CREATE INDEX kept_ideas_project_key ON kept_ideas (project_key);
CREATE INDEX kept_ideas_kept_at ON kept_ideas (kept_at);
)sql"));
    // 9
    steps.push_back(sql(R"sql(
CREATE TABLE import_items (
    id INTEGER PRIMARY KEY,
    kind TEXT NOT NULL,
    location TEXT NOT NULL,
    state TEXT NOT NULL,
    detail TEXT,
    document_id TEXT,
    added_at REAL NOT NULL
);
CREATE INDEX import_items_state ON import_items (state);
CREATE INDEX import_items_location ON import_items (location);
)sql"));
    // 10
    steps.push_back(sql(R"sql(
ALTER TABLE kept_ideas ADD COLUMN question TEXT;
ALTER TABLE kept_ideas ADD COLUMN question_state TEXT NOT NULL DEFAULT 'queued';
ALTER TABLE kept_ideas ADD COLUMN question_tried_at REAL;
CREATE INDEX kept_ideas_question_state ON kept_ideas (question_state);
)sql"));
    // 11
    steps.push_back(sql(R"sql(
ALTER TABLE kept_ideas ADD COLUMN recall_step INTEGER NOT NULL DEFAULT 0;
ALTER TABLE kept_ideas ADD COLUMN recall_due REAL;
ALTER TABLE kept_ideas ADD COLUMN recall_last REAL;
ALTER TABLE kept_ideas ADD COLUMN dropped_at REAL;
UPDATE kept_ideas SET recall_due = kept_at + 86400;
CREATE INDEX kept_ideas_recall_due ON kept_ideas (recall_due);
CREATE TABLE recall_marks (
    idea_id TEXT NOT NULL REFERENCES kept_ideas (id) ON DELETE CASCADE,
    at REAL NOT NULL,
    mark TEXT NOT NULL,
    step INTEGER NOT NULL
);
CREATE INDEX recall_marks_idea ON recall_marks (idea_id);
)sql"));
    // 12
    steps.push_back(sql(R"sql(
CREATE TABLE memory_consent (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    provider TEXT NOT NULL,
    plan TEXT NOT NULL,
    terms TEXT NOT NULL,
    accepted_at REAL NOT NULL
);
)sql"));
    // 13
    steps.push_back(sql(R"sql(
ALTER TABLE kept_ideas ADD COLUMN repo_path TEXT;
ALTER TABLE kept_ideas ADD COLUMN paused_at REAL;
ALTER TABLE kept_ideas ADD COLUMN paused_why TEXT;
ALTER TABLE kept_ideas ADD COLUMN checked_head TEXT;
)sql"));
    // 14
    steps.push_back(sql("ALTER TABLE kept_ideas ADD COLUMN checked_files TEXT;"));
    // 15
    steps.push_back(sql(R"sql(
CREATE TABLE app_opens (
    at REAL NOT NULL,
    started_by TEXT NOT NULL
);
CREATE TABLE moments (
    id TEXT PRIMARY KEY,
    stamped_at REAL NOT NULL,
    answered_at REAL,
    what TEXT,
    result TEXT,
    route TEXT,
    time_without TEXT,
    checked_at REAL,
    in_library TEXT
);
CREATE TABLE audit_tools (
    name TEXT PRIMARY KEY,
    added_at REAL NOT NULL
);
CREATE TABLE audit_retries (
    week REAL PRIMARY KEY,
    moment_id TEXT,
    found INTEGER,
    retried_at REAL
);
CREATE TABLE measured_window (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    started_at REAL NOT NULL,
    enrol_until REAL NOT NULL,
    seed TEXT NOT NULL
);
CREATE TABLE holdout_ideas (
    idea_id TEXT PRIMARY KEY,
    arm TEXT,
    ordinal INTEGER,
    kept_at REAL NOT NULL,
    probe TEXT,
    probe_state TEXT NOT NULL,
    quiet_from REAL NOT NULL,
    due REAL NOT NULL,
    last REAL NOT NULL,
    recalled INTEGER,
    recalled_at REAL,
    matched INTEGER,
    matched_at REAL,
    exclusion TEXT
);
CREATE INDEX holdout_ideas_due ON holdout_ideas (due);
CREATE TABLE holdout_lookups (
    idea_id TEXT NOT NULL,
    arm TEXT NOT NULL,
    day REAL NOT NULL,
    PRIMARY KEY (idea_id, day)
);
CREATE TRIGGER holdout_arm_stays BEFORE UPDATE OF arm, ordinal, kept_at, due, last, quiet_from ON holdout_ideas
BEGIN
    SELECT RAISE(ABORT, 'an arm cannot be changed');
END;
CREATE TRIGGER holdout_recalled_stays BEFORE UPDATE OF recalled, recalled_at ON holdout_ideas
WHEN OLD.recalled IS NOT NULL
BEGIN
    SELECT RAISE(ABORT, 'a mark cannot be changed');
END;
CREATE TRIGGER holdout_matched_stays BEFORE UPDATE OF matched, matched_at ON holdout_ideas
WHEN OLD.matched IS NOT NULL
BEGIN
    SELECT RAISE(ABORT, 'a mark cannot be changed');
END;
CREATE TRIGGER holdout_matched_after_recalled BEFORE UPDATE OF matched ON holdout_ideas
WHEN OLD.recalled IS NULL
BEGIN
    SELECT RAISE(ABORT, 'recalled or blank comes first');
END;
)sql"));
    // 16
    steps.push_back(sql(R"sql(
UPDATE project_sources SET kind = 'folder' WHERE kind = 'repo';
ALTER TABLE project_sources DROP COLUMN repo_remote;
ALTER TABLE project_sources DROP COLUMN repo_commit;
ALTER TABLE project_sources DROP COLUMN repo_pinned_at;
ALTER TABLE project_sources DROP COLUMN repo_subfolder;
ALTER TABLE project_sources ADD COLUMN file_count INTEGER NOT NULL DEFAULT 0;
ALTER TABLE repo_consents RENAME TO folder_consents;
ALTER TABLE kept_ideas RENAME COLUMN repo_path TO folder_path;
ALTER TABLE kept_ideas DROP COLUMN checked_head;
)sql"));
    // 17
    steps.push_back([](SQLiteDatabase& db) {
        db.execute(R"sql(
DELETE FROM passages;
DROP TRIGGER passages_fts_delete;
DROP TABLE passages_fts;
CREATE VIRTUAL TABLE passages_fts USING fts5(context, text, tokenize = 'porter unicode61 remove_diacritics 2');
CREATE TRIGGER passages_fts_delete AFTER DELETE ON passages BEGIN
    DELETE FROM passages_fts WHERE rowid = old.id;
END;
UPDATE documents SET passages_state = 0;
)sql");
        switchSecureDeleteOn(db);
    });
    // 18
    steps.push_back(sql("ALTER TABLE import_items ADD COLUMN in_hand INTEGER NOT NULL DEFAULT 0;"));
    // 19
    steps.push_back(sql(R"sql(
CREATE TABLE margin_threads (
    id TEXT PRIMARY KEY,
    document_key INTEGER NOT NULL REFERENCES documents (key) ON DELETE CASCADE,
    idea_id TEXT,
    created_at REAL NOT NULL,
    body TEXT NOT NULL
);
CREATE INDEX margin_threads_document ON margin_threads (document_key);
CREATE TABLE reads_consent (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    provider TEXT NOT NULL,
    plan TEXT NOT NULL,
    terms TEXT NOT NULL,
    accepted_at REAL NOT NULL
);
)sql"));
    // 20
    steps.push_back(sql(R"sql(
CREATE TABLE margin_consent (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    provider TEXT NOT NULL,
    plan TEXT NOT NULL,
    terms TEXT NOT NULL,
    accepted_at REAL NOT NULL
);
)sql"));
    // 21
    steps.push_back(sql(R"sql(
ALTER TABLE passages ADD COLUMN thread_id TEXT REFERENCES margin_threads (id) ON DELETE CASCADE;
CREATE INDEX passages_thread ON passages (thread_id);
CREATE INDEX passages_notes ON passages (document_key) WHERE thread_id IS NOT NULL;
ALTER TABLE margin_threads ADD COLUMN passages_state INTEGER NOT NULL DEFAULT 0;
CREATE INDEX margin_threads_passages_state ON margin_threads (passages_state);
UPDATE documents SET passages_state = 0 WHERE source_kind = 'research';
)sql"));
    // 22
    steps.push_back(sql("DROP TABLE quizzes;\nDROP TABLE checks;"));
    // 23
    steps.push_back(migration23);
    // 24
    steps.push_back(sql(R"sql(
DROP TABLE IF EXISTS memory_consent;
DROP TABLE IF EXISTS margin_consent;
DROP TABLE IF EXISTS reads_consent;
DROP TABLE IF EXISTS folder_consents;
)sql"));
    // 25
    steps.push_back(sql(R"sql(
DROP TRIGGER IF EXISTS holdout_arm_stays;
DROP TRIGGER IF EXISTS holdout_recalled_stays;
DROP TRIGGER IF EXISTS holdout_matched_stays;
DROP TRIGGER IF EXISTS holdout_matched_after_recalled;
DROP TABLE IF EXISTS holdout_lookups;
DROP TABLE IF EXISTS holdout_ideas;
DROP TABLE IF EXISTS measured_window;
DROP TABLE IF EXISTS audit_retries;
DROP TABLE IF EXISTS audit_tools;
DROP TABLE IF EXISTS moments;
DROP TABLE IF EXISTS app_opens;
ALTER TABLE kept_ideas RENAME TO highlights;
ALTER TABLE highlights RENAME COLUMN kept_at TO highlighted_at;
ALTER TABLE highlights ADD COLUMN words BLOB;
DELETE FROM highlights WHERE kind = 'typed';
UPDATE highlights SET kind = 'selection' WHERE kind NOT IN ('sentence', 'selection');
DROP INDEX IF EXISTS kept_ideas_document;
DROP INDEX IF EXISTS kept_ideas_document_key;
DROP INDEX IF EXISTS kept_ideas_project_key;
DROP INDEX IF EXISTS kept_ideas_kept_at;
DROP INDEX IF EXISTS kept_ideas_question_state;
DROP INDEX IF EXISTS kept_ideas_recall_due;
CREATE INDEX highlights_document ON highlights (document_id);
CREATE INDEX highlights_document_key ON highlights (document_key);
CREATE INDEX highlights_project_key ON highlights (project_key);
CREATE INDEX highlights_highlighted_at ON highlights (highlighted_at);
CREATE INDEX highlights_question_state ON highlights (question_state);
CREATE INDEX highlights_recall_due ON highlights (recall_due);
DELETE FROM margin_threads WHERE instr(body, '"kind":"keep"') > 0;
ALTER TABLE margin_threads DROP COLUMN idea_id;
)sql"));
    // 26
    steps.push_back(sql(R"sql(
DROP TABLE IF EXISTS recall_marks;
DROP INDEX IF EXISTS highlights_question_state;
DROP INDEX IF EXISTS highlights_recall_due;
ALTER TABLE highlights DROP COLUMN question;
ALTER TABLE highlights DROP COLUMN question_state;
ALTER TABLE highlights DROP COLUMN question_tried_at;
ALTER TABLE highlights DROP COLUMN recall_step;
ALTER TABLE highlights DROP COLUMN recall_due;
ALTER TABLE highlights DROP COLUMN recall_last;
ALTER TABLE highlights DROP COLUMN dropped_at;
ALTER TABLE highlights DROP COLUMN paused_at;
ALTER TABLE highlights DROP COLUMN paused_why;
ALTER TABLE highlights DROP COLUMN checked_files;
)sql"));
    // 27
    steps.push_back(sql("ALTER TABLE documents DROP COLUMN todo;\n"
                        "ALTER TABLE documents DROP COLUMN todo_done;"));
    // 28
    steps.push_back(sql("ALTER TABLE highlights ADD COLUMN why TEXT;"));
    // 29
    steps.push_back(sql("ALTER TABLE highlights ADD COLUMN colour TEXT NOT NULL DEFAULT 'yellow';"));
    // 30: both full-text tables take the tokenizer that cuts runs of Chinese and Japanese, each
    // made again from the rows of the one it replaces (same rowids, same text), so no passage,
    // thread passage or title is lost and nothing waits for the backfill.
    steps.push_back([](SQLiteDatabase& db) {
        db.execute(R"sql(
DROP TRIGGER documents_fts_delete;
CREATE VIRTUAL TABLE documents_fts_rebuilt USING fts5(title, body, tokenize = 'nivlet_cjk unicode61 remove_diacritics 2');
INSERT INTO documents_fts_rebuilt (rowid, title, body) SELECT rowid, title, body FROM documents_fts;
DROP TABLE documents_fts;
ALTER TABLE documents_fts_rebuilt RENAME TO documents_fts;
CREATE TRIGGER documents_fts_delete AFTER DELETE ON documents BEGIN
    DELETE FROM documents_fts WHERE rowid = old.key;
END;
DROP TRIGGER passages_fts_delete;
CREATE VIRTUAL TABLE passages_fts_rebuilt USING fts5(context, text, tokenize = 'porter nivlet_cjk unicode61 remove_diacritics 2');
INSERT INTO passages_fts_rebuilt (rowid, context, text) SELECT rowid, context, text FROM passages_fts;
DROP TABLE passages_fts;
ALTER TABLE passages_fts_rebuilt RENAME TO passages_fts;
CREATE TRIGGER passages_fts_delete AFTER DELETE ON passages BEGIN
    DELETE FROM passages_fts WHERE rowid = old.id;
END;
)sql");
        switchSecureDeleteOn(db);
    });
    return steps;
}

}  // namespace

const LibraryDatabase::Migrations& LibraryDatabase::migrations() {
    static const Migrations steps = makeMigrations();
    return steps;
}

}  // namespace nivlet
