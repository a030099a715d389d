/*
 * The tests check how a window's width is shared out between the reading text and what stands
 * beside it, for the reader and for a detail sheet laid over it. A desk is computed from the
 * window, the left pane, the text widths, a dragged share and the lights-down mode, then compared
 * whole. Edge positions and shares are checked as inverses of each other. DetailDesk takes a
 * finished ReadingDesk as input, so its numbers follow from the reader's.
 */
#include <gtest/gtest.h>

#include <optional>

#include "reading/ReadingDesk.h"

namespace nivlet::reading_desk_test {
namespace {

TEST(ReadingDeskTest, WidthsByWindow) {
    // At 1440 the text and the side have 1280 to share. A share of 0.3 gives the side 384; 0.7
    // would give 896, held to 520; 0.2 would give 256, raised to 320. The text takes the rest, up
    // to its widest.
    const struct {
        const char* name;
        double window;
        double left;
        std::optional<double> widest;
        std::optional<double> share;
        bool lightsDown;
        ReadingDesk desk;
    } cases[] = {
        {"roomy window", 1440, 0, std::nullopt, std::nullopt, false, {640, 520, 0}},
        {"the text widens", 1440, 0, 800, std::nullopt, false, {760, 520, 0}},
        {"a widest no wider than the measure", 1440, 0, 600, std::nullopt, false, {640, 520, 0}},
        {"a dragged share", 1440, 0, 800, 0.3, false, {800, 384, 0}},
        {"a share of 0.9 acts as 0.7", 1440, 0, 800, 0.9, false, {760, 520, 0}},
        {"a share of 0.1 acts as 0.2", 1440, 0, 800, 0.1, false, {800, 320, 0}},
        {"lights down", 1440, 0, std::nullopt, std::nullopt, true, {640, 520, 60}},
        {"1000", 1000, 0, std::nullopt, std::nullopt, false, {640, 320, 0}},
        {"700", 700, 0, std::nullopt, std::nullopt, false, {640, 232, 0}},
        {"600", 600, 0, std::nullopt, std::nullopt, false, {640, 132, 0}},
        {"450", 450, 0, std::nullopt, std::nullopt, false, {640, 0, 0}},
        {"a share in a window too narrow for it", 1000, 0, 800, 0.5, false, {640, 320, 0}},
        {"a left pane", 1640, 200, std::nullopt, std::nullopt, false, {640, 520, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadingDesk(c.window, c.left, 640, c.widest, c.share, c.lightsDown), c.desk) << c.name;

    // The column is the side's 520 plus 32, and the edge is that far from the window's right: 1440
    // - 552 = 888.
    const ReadingDesk desk(1440, 0, 640, std::nullopt, std::nullopt, false);
    EXPECT_EQ(desk.column(), 552);
    EXPECT_EQ(desk.edge(1440), 888);
    EXPECT_EQ(desk.sourcePane(), 528);
    // The spare margin of 60 is added to the column: 552 + 60.
    EXPECT_EQ(ReadingDesk(1440, 0, 640, std::nullopt, std::nullopt, true).column(), 612);
}

TEST(ReadingDeskTest, ShareOfADraggedEdge) {
    // The edge at 900 leaves 540 to its right, less 32 is 508, and 508 / 1280 rounds to 0.397.
    // Edges dragged to either end of the window stop at the limits of the share.
    EXPECT_EQ(ReadingDesk::share(900, 1440, 0, 640, 800, false), 0.397);
    EXPECT_EQ(ReadingDesk::share(0, 1440, 0, 640, 800, false), 0.7);
    EXPECT_EQ(ReadingDesk::share(1440, 1440, 0, 640, 800, false), 0.2);
    // The share found puts the edge where it landed, to within the rounding.
    const ReadingDesk landed(1440, 0, 640, 800, 0.397, false);
    EXPECT_NEAR(landed.edge(1440), 900, 1);
}

TEST(ReadingDeskTest, DetailDeskAndHolds) {
    const ReadingDesk reader(640, 520, 0);
    const DetailDesk roomy(1440, 0, reader, 0, false);
    // The sheet and the side together leave 44 of the window: 876 + 520 + 44 = 1440.
    EXPECT_EQ(roomy, DetailDesk(876, 640, 520));
    EXPECT_EQ(roomy.column(), 552);

    const DetailDesk narrow(1000, 0, ReadingDesk(640, 100, 0), 0, false);  // beside would be 100
    // A side this narrow is dropped altogether, and the sheet takes the window less 12.
    EXPECT_EQ(narrow, DetailDesk(988, 640, 0));
    EXPECT_EQ(narrow.column(), 0);

    // In lights-down mode the reader's spare margin comes off the sheet.
    const ReadingDesk dim(640, 520, 60);
    // The reader's 60 widens the side from 520 to 580, and the sheet's own lights-down flag adds
    // another 60; each step narrows the sheet by as much.
    EXPECT_EQ(DetailDesk(1440, 0, dim, 0, true), DetailDesk(756, 640, 640));
    EXPECT_EQ(DetailDesk(1440, 0, dim, 0, false), DetailDesk(816, 640, 580));

    // Besides the two widths passed in, 452 must remain: 300 + 640 + 452 = 1392.
    EXPECT_TRUE(ReadingDesk::holds(300, 1440, 640));
    EXPECT_FALSE(ReadingDesk::holds(300, 1380, 640));
    EXPECT_TRUE(ReadingDesk::holds(300, 1392, 640));  // exactly enough
}

}  // namespace
}  // namespace nivlet::reading_desk_test
