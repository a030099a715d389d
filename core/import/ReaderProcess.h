#pragma once

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "import/Importer.h"
#include "model/Document.h"

// PDF and DOCX files, and text files too large to be read in the importing process, are read in
// a child process of their own, `nivlet-import-reader`: their parsers take outside files of any
// size and shape, so a file that makes them loop, exhaust memory or crash takes down only that
// process, and a time-out or a stop kills it for real instead of leaving a reading thread behind.
namespace nivlet::ReaderProcess {

// How long one read may take when the caller does not end it earlier.
inline constexpr double timeLimit = 900;
// The reader's address space (not applied in sanitizer builds, whose shadow memory needs
// far more); a file that needs more fails as too large.
inline constexpr std::uint64_t memoryLimit = std::uint64_t{4} << 30;
// CPU seconds per second of `timeLimit`: text recognition runs on up to four threads.
inline constexpr double cpuShare = 4;

// The program's name; it is looked for beside the running executable.
inline constexpr std::string_view programName = "nivlet-import-reader";

// Whether files with this lower-cased extension are read in the reader process whatever their
// size (text files are, when they are larger than `Importer::textReadHere`).
bool reads(std::string_view extension);

// The reader program: beside this process's executable unless `setExecutable` chose another.
std::filesystem::path executable();
void setExecutable(std::filesystem::path program);

// The document of the file at `path`, read by the reader program, which opens it as `links`
// says. Throws what the reader refused the file with (ImportError or the reader's own error,
// with its sentence), TimedOut when it ran out of time (wall or CPU), Cancelled when `stop`
// ended it (the process is killed in both cases), ImportError::tooLarge when it ran out of
// memory, ImportError::unreadable when it died otherwise, LaunchError when it cannot be started.
Document read(const std::filesystem::path& path, bool recognizeText, std::stop_token stop = {},
              Importer::Links links = Importer::Links::followed);

// The reader program itself: reads the one file its arguments name, under its limits, and
// writes the outcome to standard output as one JSON object. Returns the exit status.
int serve(const std::vector<std::string>& arguments);

// The reading of a PDF, DOCX or text file, inside the reader process.
Document readHere(const std::filesystem::path& path, bool recognizeText,
                  Importer::Links links = Importer::Links::followed);

}  // namespace nivlet::ReaderProcess
