#include <gtest/gtest.h>

#include <cmath>

#include "reading/PullGesture.h"

namespace nivlet::pull_gesture_test {
namespace {

using Outcome = PullGesture::Outcome;
using Release = PullGesture::Release;
using Edge = PullGesture::Edge;

// A gesture whose events are 0.1 apart unless a test pauses.
struct Wheel {
    PullGesture gesture{0.3};
    double time = 0;

    Outcome atEnd(double delta, bool momentum = false) {
        return gesture.wheel(delta, time += 0.1, momentum, true, false, true, true);
    }
    Outcome atTop(double delta, bool momentum = false) {
        return gesture.wheel(delta, time += 0.1, momentum, false, true, true, true);
    }
    Outcome inside(double delta, bool momentum = false) {
        return gesture.wheel(delta, time += 0.1, momentum, false, false, true, true);
    }
    void pause() { time += 1; }
};

TEST(PullGestureTest, ReleaseBelowAndAtTheThreshold) {
    Wheel wheel;
    EXPECT_EQ(wheel.atEnd(100), Outcome::pulled());
    EXPECT_EQ(wheel.atEnd(59), Outcome::pulled());
    EXPECT_EQ(wheel.gesture.pull, 159);
    EXPECT_FALSE(wheel.gesture.armed());
    EXPECT_EQ(wheel.gesture.release(), Release::back());
    EXPECT_EQ(wheel.gesture.pull, 0);
    EXPECT_FALSE(wheel.gesture.edge);

    wheel.pause();
    EXPECT_EQ(wheel.atEnd(160), Outcome::pulled());
    EXPECT_TRUE(wheel.gesture.armed());
    EXPECT_EQ(wheel.gesture.release(), Release::move(Edge::end));
    // The rest of the gesture is swallowed, momentum or not, until a pause longer than the gap.
    EXPECT_EQ(wheel.atEnd(30), Outcome::held());
    EXPECT_EQ(wheel.inside(-30, true), Outcome::held());
    wheel.pause();
    EXPECT_EQ(wheel.inside(30), Outcome::scroll(30));
    EXPECT_EQ(wheel.gesture.release(), Release::none());
}

TEST(PullGestureTest, OnlyAGestureBegunAtTheEdgePulls) {
    Wheel wheel;
    // Began inside the section: reaching the end mid-gesture only scrolls.
    EXPECT_EQ(wheel.inside(10), Outcome::scroll(10));
    EXPECT_EQ(wheel.atEnd(10), Outcome::scroll(10));
    // Momentum neither starts a pull nor makes a gesture that began at the edge.
    wheel.pause();
    EXPECT_EQ(wheel.atEnd(10, true), Outcome::scroll(10));
    EXPECT_EQ(wheel.atEnd(10), Outcome::scroll(10));
    // No next section: nothing to pull toward.
    wheel.pause();
    EXPECT_EQ(wheel.gesture.wheel(10, wheel.time += 0.1, false, true, false, false, true), Outcome::scroll(10));
    // The wrong direction at an edge scrolls.
    wheel.pause();
    EXPECT_EQ(wheel.atEnd(-10), Outcome::scroll(-10));
}

TEST(PullGestureTest, TopPullGivesBackAndMomentumIsHeld) {
    Wheel wheel;
    EXPECT_EQ(wheel.atTop(-30), Outcome::pulled());
    EXPECT_EQ(wheel.gesture.edge, Edge::top);
    EXPECT_EQ(wheel.gesture.pull, 30);
    EXPECT_LT(wheel.gesture.shift(), 0);
    EXPECT_EQ(wheel.atTop(-20, true), Outcome::held());
    EXPECT_EQ(wheel.gesture.pull, 30);
    EXPECT_EQ(wheel.atTop(40), Outcome::pulled());
    EXPECT_EQ(wheel.gesture.pull, 0);
    EXPECT_EQ(wheel.gesture.shift(), 0);
    EXPECT_EQ(wheel.atTop(5), Outcome::scroll(5));
    EXPECT_EQ(wheel.gesture.release(), Release::none());

    wheel.pause();
    EXPECT_EQ(wheel.atTop(-200), Outcome::pulled());
    EXPECT_EQ(wheel.gesture.release(), Release::move(Edge::top));
}

TEST(PullGestureTest, ResetKeepsTimingAndHowTheGestureBegan) {
    Wheel wheel;
    wheel.atEnd(200);
    wheel.gesture.release();
    wheel.gesture.reset();
    EXPECT_FALSE(wheel.gesture.swallowing);
    EXPECT_TRUE(wheel.gesture.endWhenBegun);
    EXPECT_TRUE(wheel.gesture.lastWheel);
    // Same gesture, no longer swallowed: it began at the end, so it pulls again.
    EXPECT_EQ(wheel.atEnd(20), Outcome::pulled());
}

TEST(PullGestureTest, FreshnessAndResistance) {
    PullGesture gesture(3);
    EXPECT_TRUE(gesture.isFresh(0));
    gesture.wheel(1, 10, false, false, false, true, true);
    EXPECT_FALSE(gesture.isFresh(13));
    EXPECT_TRUE(gesture.isFresh(13.5));

    EXPECT_EQ(PullGesture::resisted(0), 0);
    EXPECT_NEAR(PullGesture::resisted(160), 58.4, 0.05);
    EXPECT_NEAR(PullGesture::resisted(1e6), 120, 1e-9);
    gesture.wheel(160, 20, false, true, false, true, true);
    EXPECT_EQ(gesture.shift(), PullGesture::resisted(160));
}

}  // namespace
}  // namespace nivlet::pull_gesture_test
