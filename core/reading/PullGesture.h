#pragma once

#include <optional>
#include <tuple>

namespace nivlet {

// Scroll-wheel and trackpad deltas at the top or end of a section turned into a rubber-band
// pull: pulled far enough and released, the reader moves to the neighbouring section. Wheel
// events closer together than `gap` belong to one gesture; only a gesture that began at an edge
// (and not as momentum) can pull that edge, and momentum never starts or extends a pull.
struct PullGesture {
    static constexpr double rubber = 120;     // the largest rubber-band shift
    static constexpr double threshold = 160;  // the pull at which a release moves

    enum class Edge { end, top };

    // What a wheel event does.
    struct Outcome {
        enum class Kind { scroll, pulled, held };
        Kind kind = Kind::held;
        double delta = 0;  // how far to scroll, for `scroll`

        static Outcome scroll(double delta) { return {Kind::scroll, delta}; }
        static Outcome pulled() { return {Kind::pulled, 0}; }
        static Outcome held() { return {Kind::held, 0}; }
        bool operator==(const Outcome&) const = default;
    };

    // What letting go does.
    struct Release {
        enum class Kind { move, none, back };
        Kind kind = Kind::none;
        Edge edge = Edge::end;  // the edge crossed, for `move`

        static Release move(Edge edge) { return {Kind::move, edge}; }
        static Release none() { return {Kind::none, Edge::end}; }
        static Release back() { return {Kind::back, Edge::end}; }
        bool operator==(const Release&) const = default;
    };

    double gap = 0;  // in the unit of the event times
    double pull = 0;
    std::optional<Edge> edge;
    std::optional<double> lastWheel;
    bool endWhenBegun = false;
    bool topWhenBegun = false;
    bool swallowing = false;  // a pull just completed: the rest of the gesture is consumed

    explicit PullGesture(double gap) : gap(gap) {}

    Outcome wheel(double delta, double at, bool momentum, bool atEnd, bool atTop, bool next, bool previous);
    Release release();
    // Drops the pull and the swallowing; the gesture's timing and how it began stay.
    void reset();

    // 120 × (1 − e^(−x ÷ 240)): the shift a pull of x shows.
    static double resisted(double pull);
    // The rubber band's display offset: positive at the end, negative at the top.
    double shift() const;
    bool armed() const { return pull >= threshold; }
    bool isFresh(double at) const { return !lastWheel || at - *lastWheel > gap; }

    auto fields() const { return std::tie(gap, pull, edge, lastWheel, endWhenBegun, topWhenBegun, swallowing); }
    bool operator==(const PullGesture&) const = default;
};

}  // namespace nivlet
