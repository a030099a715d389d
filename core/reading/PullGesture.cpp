/*
 * Turns wheel events into scrolling or a rubber-band pull, and a release into a move, a return or
 * nothing. `wheel` builds up the pull and its edge, and `release` clears both and compares the
 * pull with the threshold. A move also sets `swallowing`, which holds later events until a pause
 * longer than `gap`.
 */
#include "reading/PullGesture.h"

#include <algorithm>
#include <cmath>

namespace nivlet {

PullGesture::Outcome PullGesture::wheel(double delta, double at, bool momentum, bool atEnd, bool atTop, bool next,
                                        bool previous) {
    if (isFresh(at)) {
        endWhenBegun = atEnd && !momentum;
        topWhenBegun = atTop && !momentum;
        swallowing = false;
        lastWheel = at;
    } else {
        // Held events also advance the time, so an unbroken stream stays swallowed however long it
        // lasts.
        lastWheel = at;
        if (swallowing) return Outcome::held();
    }
    if (pull > 0 && edge) {
        if (momentum) return Outcome::held();
        // Scrolling back shrinks the pull but stops at zero: at the end, a pull of 30 and a delta
        // of -50 leave 0.
        pull = std::max(0.0, *edge == Edge::end ? pull + delta : pull - delta);
        return Outcome::pulled();
    }
    if (momentum) return Outcome::scroll(delta);
    if (delta > 0 && atEnd && next && endWhenBegun) {
        edge = Edge::end;
        pull = delta;
        return Outcome::pulled();
    }
    if (delta < 0 && atTop && previous && topWhenBegun) {
        edge = Edge::top;
        pull = -delta;
        return Outcome::pulled();
    }
    return Outcome::scroll(delta);
}

PullGesture::Release PullGesture::release() {
    if (pull <= 0 || !edge) return Release::none();
    const Edge pulled = *edge;
    const bool far = pull >= threshold;
    pull = 0;
    edge.reset();
    if (!far) return Release::back();
    swallowing = true;
    return Release::move(pulled);
}

void PullGesture::reset() {
    pull = 0;
    edge.reset();
    swallowing = false;
}

double PullGesture::resisted(double pull) { return rubber * (1 - std::exp(-pull / 240)); }

double PullGesture::shift() const {
    if (!edge || pull <= 0) return 0;
    return *edge == Edge::end ? resisted(pull) : -resisted(pull);
}

}  // namespace nivlet
