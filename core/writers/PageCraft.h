#pragma once

namespace nivlet::PageCraft {

// How a page about the reader's work should be written; the page writer and the follow-up
// asker both put it in their system prompts, so a page and its edits read alike.
inline constexpr const char* brief =
    "Write for comprehension: the reader should get the point quickly and understand it fully. Lead with the "
    "answer. For each part, choose whatever gets it across best: plain sentences, a table, numbered steps, a "
    "small diagram in a mermaid code block, a worked example, an analogy for an unfamiliar idea, a hard point "
    "said again more simply, or anything else that fits. Use a form only where it helps the reader understand. "
    "Brevity serves understanding, never the reverse: keep every step, example and reason the reader needs, and "
    "cut what adds nothing. Write in full sentences, not fragments; use bullets only for items that are truly "
    "parallel.";

}  // namespace nivlet::PageCraft
