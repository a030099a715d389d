#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "import/ImportError.h"
#include "model/Block.h"
#include "model/Document.h"
#include "model/Source.h"

// The one entry point that turns a file, a text or an HTML page into a document: the reader
// is chosen by the file's extension, text of unknown encoding is decoded, the source file is
// recorded, the document is titled, and input without readable text is refused with an
// ImportError. No state is kept between calls; every function may run on any thread.
namespace nivlet::Importer {

// The extensions read; a file without an extension is read as text too.
inline constexpr std::array<std::string_view, 7> fileExtensions{"md",   "markdown", "mdown", "txt",
                                                                "text", "pdf",      "docx"};
// Text files are read whole; one larger than this is refused before a byte is read.
inline constexpr std::uint64_t textSizeLimit = 67'108'864;
// Text files up to this size are read in the importing process; larger ones in the reader
// process, under its memory limit. Parsing takes a few hundred times the size of a text of tiny
// tokens (2 MB of `|x|y|` rows peaked at 550 MB), so what is read here stays well within 100 MB.
inline constexpr std::uint64_t textReadHere = 262'144;
// The readers beneath recurse over nested structures; they run on a stack this large.
inline constexpr std::size_t stackSize = 8'388'608;

// Whether a file's path may pass through symbolic links. One the reader names may; one the
// import queue holds was found by a walk that took no link, so a link met when it is read was
// swapped in since and is refused (ImportError::unreadable), never followed to what it names.
enum class Links { followed, refused };

// The document of the file at `path`, read by its extension: Markdown and plain text of at most
// `textReadHere` bytes here (from one read of the bytes, which also gives the source record);
// larger text, PDF and DOCX in the reader process (see ReaderProcess.h), which `stop` ends.
// `recognizeText` turns on text recognition of scanned PDF pages. Blocks the caller for the
// whole import. Throws ImportError for a file it refuses, TimedOut when the reader process ran
// out of time, Cancelled when `stop` ended it.
Document document(const std::filesystem::path& path, bool recognizeText, std::stop_token stop = {},
                  Links links = Links::followed);

// A Markdown or plain-text file read and parsed in this process, up to `textSizeLimit` bytes,
// with the source record of the bytes read: what the reader process does with text too large
// to be read in the importing process.
Document textFileHere(const std::filesystem::path& path, Links links);

// Runs `body`, which must not throw, once on a new thread with a stack of `stackSize` and
// waits for it.
void runOnLargeStack(const std::function<void()>& body);
// Starts `body`, which must not throw, on a new thread with a stack of `stackSize` and
// returns at once; the thread ends with the body.
void startOnLargeStack(std::function<void()> body);

// `work()` run on a new thread with a stack of `stackSize`; its result or its error.
template <class Work>
auto onLargeStack(Work work) -> std::invoke_result_t<Work&> {
    using Result = std::invoke_result_t<Work&>;
    std::exception_ptr error;
    if constexpr (std::is_void_v<Result>) {
        runOnLargeStack([&] {
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
        });
        if (error) std::rethrow_exception(error);
    } else {
        std::optional<Result> result;
        runOnLargeStack([&] {
            try {
                result.emplace(work());
            } catch (...) {
                error = std::current_exception();
            }
        });
        if (error) std::rethrow_exception(error);
        return std::move(*result);
    }
}

// `document(path, true, stop)` on a large stack: the import the bulk run uses.
Document loadDocument(const std::filesystem::path& path, std::stop_token stop = {});

// A document of a text the caller hands in with its own source.
Document documentWithText(std::string_view text, Source source, const std::optional<std::string>& title);
// A document of an HTML page, from its HTML or, when the HTML lost most of the words or
// the plain text reads as Markdown the HTML flattened, from its plain text.
Document documentWithHTML(std::string_view html, const std::optional<std::string>& plainText, Source source,
                          const std::optional<std::string>& title);

// Whether the text uses Markdown's marks (headings, bullets, numbered items, fences, quotes,
// strong text or code spans).
bool looksLikeMarkdown(std::string_view text);

// A title from the blocks: the first heading when the document opens with one, else the
// first sentence of the first text block cut to eight words ("…" when cut); "Untitled" when
// there is no text block.
std::string inferTitle(const std::vector<Block>& blocks);

// A new document of these blocks: titled with `title` trimmed, or by `inferTitle` when it is
// absent or blank. ImportError::empty when no block is a text block.
Document makeDocument(std::vector<Block> blocks, Source source, const std::optional<std::string>& title);

// ImportError::tooLarge when the file is known to be larger than `limit` bytes; nothing when
// its size cannot be read.
void checkSize(const std::filesystem::path& path, std::uint64_t limit);

// The words of the blocks, split at white space (a table by all its cells).
std::int64_t wordCount(const std::vector<Block>& blocks);

// The file's location as a file URL, percent-encoding what a URL cannot hold.
std::string fileURL(const std::filesystem::path& path);

// The extension, lower-cased, without its dot; empty when there is none.
std::string extension(const std::filesystem::path& path);

// Whether files with this lower-cased extension are read as Markdown or plain text.
bool isTextExtension(std::string_view extension);

// The title a file's name gives: its name without the extension, decoded as a person reads
// it (`decodeName`: a Latin-1 name's é is é), since a title is text, not a path. Messages about
// the file keep its path's bytes, escaped.
std::string fileTitle(const std::filesystem::path& path);

}  // namespace nivlet::Importer
