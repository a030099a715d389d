/*
 * Checks the place and length of a scroll thumb computed from offset, content height and container
 * height, including when there is none to show.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "reading/ScrollThumb.h"

namespace nivlet::scroll_thumb_test {
namespace {

TEST(ScrollThumbTest, PositionAndLength) {
    // The track is the container less 3 points at both ends: 500 gives 494. Half the content is
    // visible, so the thumb is 247 long, and at offset 250 it starts at 3 + 247 / 2 = 126.5.
    // Overscroll of 100 shortens it to 147.
    const struct {
        const char* name;
        double offset;
        double content;
        double container;
        std::optional<ScrollThumb> thumb;
    } cases[] = {
        {"content within half a point", 0, 500.4, 500, std::nullopt},
        {"empty container", 0, 1000, 0, std::nullopt},
        {"track of 8 points", 0, 1000, 14, std::nullopt},
        {"at the top", 0, 1000, 500, ScrollThumb{3, 247}},
        {"half way", 250, 1000, 500, ScrollThumb{126.5, 247}},
        {"at the bottom", 500, 1000, 500, ScrollThumb{250, 247}},
        {"pulled past the top", -100, 1000, 500, ScrollThumb{3, 147}},
        {"past the bottom", 600, 1000, 500, ScrollThumb{350, 147}},
        {"squashed to 8 at most", -1000, 1000, 500, ScrollThumb{3, 8}},
        {"the shortest natural length", 0, 100000, 500, ScrollThumb{3, 28}},
        {"the whole short track, squashed", -50, 1000, 15, ScrollThumb{3, 8}},
        {"an offset that is not a number sits at the top", std::nan(""), 1000, 500, ScrollThumb{3, 247}},
    };
    for (const auto& c : cases) EXPECT_EQ(ScrollThumb::make(c.offset, c.content, c.container), c.thumb) << c.name;
}

}  // namespace
}  // namespace nivlet::scroll_thumb_test
