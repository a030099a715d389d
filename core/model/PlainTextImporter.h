#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/Block.h"

// Plain text (files, pasted text, chat transcripts) reshaped into the Markdown that says what
// the reader meant, then read by the Markdown importer.
namespace nivlet::PlainTextImporter {

std::vector<Block> blocks(std::string_view text);
std::string markdown(std::string_view text);

// Transcript turn markers removed, trailing white space dropped.
std::string cleanedLine(std::string_view line);
// Leading tabs widened to the next multiple of four columns.
std::string expandingTabs(std::string_view line);
// The indentation all non-blank lines share, removed.
std::vector<std::string> dedented(std::vector<std::string> lines);

// Whether the text already reads as Markdown (headings, bullets, numbered items, fences,
// quotes, strong text or code spans).
bool looksLikeMarkdown(std::string_view text);

// A line of text that is not Markdown, with every character Markdown would read as inline
// markup backslash-escaped, so it comes back as written.
std::string literalLine(std::string_view line);

}  // namespace nivlet::PlainTextImporter
