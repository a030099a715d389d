#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace nivlet {

// Runs closures one at a time, in the order their callers reached the queue, on the
// caller's own thread; the caller waits for its turn and for the result. A closure that
// calls `sync` on the same queue again would wait for itself forever, so that re-entry is
// refused with `SerialQueue::Reentered` instead.
class SerialQueue {
public:
    class Reentered : public std::logic_error {
    public:
        explicit Reentered(const std::string& label)
            : std::logic_error("re-entered the serial queue " + label) {}
    };

    explicit SerialQueue(std::string label) : label_(std::move(label)) {}
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }

    // True on a thread that is running a closure of this queue, directly or through a
    // closure of another queue that this one called into.
    bool isCurrent() const;

    template <class Body>
    auto sync(Body&& body) -> std::invoke_result_t<Body&> {
        Turn turn(*this);
        return body();
    }

private:
    // Holds the queue from construction to destruction; tickets keep the callers in order.
    class Turn {
    public:
        explicit Turn(SerialQueue& queue);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

    private:
        friend class SerialQueue;
        SerialQueue& queue_;
        const Turn* outer_;  // the turn of another queue this thread was running, if any
    };

    std::string label_;
    std::mutex mutex_;
    std::condition_variable turnChanged_;
    std::uint64_t nextTicket_ = 0;
    std::uint64_t serving_ = 0;
};

}  // namespace nivlet
