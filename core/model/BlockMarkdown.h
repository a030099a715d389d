#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/Block.h"

// Blocks as Markdown and back: what models and agents are shown of a document, and how the
// Markdown they answer with becomes runs again.
namespace nivlet::BlockMarkdown {

// One block as Markdown, no trailing line feed. Written so that reading it back gives the
// same block: markers that would start another kind of block are escaped, fences and code
// spans outgrow the backticks they hold, awkward link targets are bracketed.
std::string text(const Block& block);

// A short piece of Markdown as one flat list of runs; never empty.
std::vector<Run> runs(std::string_view markdown);

// The inline Markdown of runs.
std::string inlineText(const std::vector<Run>& runs);

}  // namespace nivlet::BlockMarkdown
