#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "library/ImportItem.h"
#include "import/Importer.h"
#include "model/Document.h"
#include "platform/Error.h"

namespace nivlet {

class LibraryStore;

// Why the bulk import gave up on a file.
class BulkImportError : public Error {
public:
    enum class Case { missing, tooLong };

    static BulkImportError missing() { return BulkImportError(Case::missing, "File not found"); }
    static BulkImportError tooLong() { return BulkImportError(Case::tooLong, "Took too long"); }

    Case errorCase() const noexcept { return case_; }

private:
    BulkImportError(Case errorCase, std::string message) : Error(std::move(message)), case_(errorCase) {}
    Case case_;
};

// Importing many files: the files a choice of files and folders stands for, and the run that
// works through the import queue one file at a time, each under a time limit, recording
// duplicates instead of saving them twice.
namespace BulkImport {

// The time one file may take.
inline constexpr double fileTimeout = 900;
// The detail of items a run left in hand when its process ended.
inline constexpr std::string_view brokeTheApp = "The app stopped while reading this";
// Reads that outlived their item (a text read cannot be interrupted; a reader process is
// killed, which takes a moment): the run waits before its next item while this many are
// still alive, so slow files cannot pile up readers without bound.
inline constexpr std::size_t lateReaderLimit = 2;

// True when the run should stop now. Called from the run's thread only.
using Stop = std::function<bool()>;
// Told of every finished item as stored, in order, before the next item is taken.
using OnItem = std::function<void(const ImportItem&)>;
// How one file becomes a document; `stop` is requested when the read is no longer wanted. A
// queued path held no link when it was queued (`files`), so a reader refuses any link in it
// (`Importer::Links::refused`): one met now was swapped in since.
using Reader = std::function<Document(const std::filesystem::path&, std::stop_token)>;
// The work of one file under the watchdog.
using Work = std::function<Document(std::stop_token)>;

// The run's own reading of a file: `Importer::document` with text recognition on and links
// refused. The run calls it on a thread with the importer's large stack (what
// `Importer::loadDocument` does, without a second thread).
Document readFile(const std::filesystem::path& path, std::stop_token stop);

// What a run does first with items an ended run left in hand.
enum class LeftInHand {
    keep,   // leave them (the caller deals with them)
    retry,  // read them again (releaseImports)
    fail,   // fail them with `brokeTheApp` (failImportsInHand)
};

// What one chosen path stood for, to say why a folder stands for no file: how many files (a
// file stands for itself; those an earlier choice stood for count too), and what the walk of
// a folder passed over: hidden files and folders (a hidden folder counts once; nothing inside
// it is looked at) and links.
struct Walked {
    std::size_t files = 0;
    std::int64_t hidden = 0;
    std::int64_t links = 0;
};

// The files to import for the chosen files and folders, in import order, each once: a folder
// stands for every file beneath it that is not hidden and not reached through a link, sorted
// by path as people sort file names (file2 before file10). No extension is filtered out. The
// links in the path of a chosen folder, and of the folder of a chosen file, are resolved, so
// that no path given holds a link (a chosen file that is itself a link stays one, and is
// refused when it is read). `walked`, when given, receives what each chosen path stood for, in
// the order chosen.
std::vector<std::filesystem::path> files(const std::vector<std::filesystem::path>& chosen,
                                         std::vector<Walked>* walked = nullptr);

// Works through the queue until it is empty, `stop` says stop, or a queue operation fails
// (thrown). Holds the library's import lock for the whole run, so a second run on the same
// library, in this process or another, waits for it. A file read past `fileTimeout` seconds
// fails "Took too long"; a stop during a read leaves the item pending for the next run.
void run(LibraryStore& store, double fileTimeout, const Stop& stop, const OnItem& onItem,
         LeftInHand leftInHand = LeftInHand::keep, const Reader& reader = readFile);

// `work` on a thread of its own (with the importer's large stack) under a watchdog that polls `stop` and the time about every
// 0.1 s: its document, nothing when stopped, its error, or BulkImportError::tooLong. A read
// that loses the race is asked to stop and its late result is dropped.
std::optional<Document> timed(double limit, const Stop& stop, Work work);

// How many reads lost their race and are still running; for the wait of `run` and for tests.
std::size_t lateReaders();

}  // namespace BulkImport

}  // namespace nivlet
