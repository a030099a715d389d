#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "library/LibraryStore.h"
#include "library/SidebarTree.h"

// Listing every project is what the sidebar and the agents' list_projects ask for on every
// change. The library holds 20 projects, each with 10 folders (three levels), 20 documents
// (half in folders) and 5 pages, one of them under another. The anchor runs the same four
// statements per project with raw SQL and only steps through the columns, without turning
// rows into records or sorting sources; the sidebar's rows are built from the listing.

namespace {

namespace fs = std::filesystem;
using namespace nivlet;
using Value = SQLiteDatabase::Value;

constexpr Date projectNow = 800'000'000;
constexpr int projectCount = 20;

struct ProjectLibrary {
    fs::path folder = fs::temp_directory_path() / ("nivlet-bench-projects-" + std::to_string(::getpid()));
    std::unique_ptr<LibraryStore> store;

    ProjectLibrary() {
        fs::remove_all(folder);
        store = std::make_unique<LibraryStore>(folder / "library.sqlite", [] { return projectNow; });
        for (int p = 0; p < projectCount; ++p) {
            const Project project = store->createProject("Project " + std::to_string(p), 0, projectNow + p);
            std::vector<UUID> folders;
            for (int f = 0; f < 10; ++f) {
                const std::optional<UUID> parent = f % 3 == 0 || folders.empty() ? std::nullopt : std::optional(folders.back());
                folders.push_back(store->createFolder("Folder " + std::to_string(f), project.id, parent, projectNow).id);
            }
            std::optional<UUID> firstPage;
            for (int d = 0; d < 25; ++d) {
                const Document document(UUID::random(), "Doc", Source(Source::Kind::file), projectNow + d,
                                        {Block("b1", Block::Kind::paragraph(), {Run("The moon pulls the sea.")})});
                store->save(LibraryEntry(document, 0, std::nullopt, std::nullopt), project.id);
                if (d >= 20) {
                    const ProjectPage page = store->addPage(document.id, project.id, d == 21 ? firstPage : std::nullopt, projectNow);
                    if (d == 20) firstPage = page.id;
                } else if (d % 2 == 0) {
                    store->moveDocument(document.id, project.id, folders[static_cast<std::size_t>(d / 2)]);
                }
            }
        }
    }
    ~ProjectLibrary() {
        store.reset();
        fs::remove_all(folder);
    }
};

void BM_ListProjects(benchmark::State& state) {
    ProjectLibrary library;
    for (auto _ : state) benchmark::DoNotOptimize(library.store->projects().size());
    state.SetItemsProcessed(state.iterations() * projectCount);
}

void BM_RawProjectQueries(benchmark::State& state) {
    ProjectLibrary library;
    library.store->withDatabase([&](LibraryDatabase& database) {
        auto& db = database.connection();
        for (auto _ : state) {
            std::size_t columns = 0;
            database.read([&] {
                std::vector<std::int64_t> keys;
                {
                    SQLiteDatabase::Rows rows(db, "SELECT key, id, name, dot, created_at FROM projects ORDER BY created_at, id");
                    while (rows.next()) keys.push_back(rows.integer(0));
                }
                for (const std::int64_t key : keys) {
                    for (const char* sql :
                         {"SELECT id, name, parent_id, created_at FROM project_folders WHERE project_key = ? ORDER BY "
                          "created_at, id",
                          "SELECT pd.id, documents.id, pd.page, pd.parent_id, pd.added_at, pd.folder_id\n"
                          "FROM project_documents pd JOIN documents ON documents.key = pd.document_key\n"
                          "WHERE pd.project_key = ? ORDER BY pd.added_at, pd.id",
                          "SELECT id, title, location, added_at, file_count FROM project_sources "
                          "WHERE project_key = ? AND kind = 'folder' ORDER BY added_at, id"}) {
                        SQLiteDatabase::Rows rows(db, sql, {Value::integer(key)});
                        while (rows.next()) columns += rows.text(0).value_or("").size();
                    }
                }
            });
            benchmark::DoNotOptimize(columns);
        }
    });
    state.SetItemsProcessed(state.iterations() * projectCount);
}

void BM_SidebarRows(benchmark::State& state) {
    ProjectLibrary library;
    const auto projects = library.store->projects();
    std::unordered_set<UUID> open;
    for (const Project& project : projects) open.insert(project.id);
    for (auto _ : state) {
        std::vector<SidebarTree::Project> trees;
        for (const Project& project : projects) trees.emplace_back(project, std::vector<UUID>{});
        benchmark::DoNotOptimize(SidebarTree(trees, open, {}).rows.size());
    }
    state.SetItemsProcessed(state.iterations() * projectCount);
}

}  // namespace

BENCHMARK(BM_ListProjects)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawProjectQueries)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SidebarRows)->Unit(benchmark::kMicrosecond);
