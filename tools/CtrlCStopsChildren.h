#pragma once

// Ctrl-C while a model's command-line tool (claude, codex) works for a command. Those tools
// run in process groups of their own, which the terminal's interrupt does not reach, so the
// command stops them itself: it sends them SIGTERM (SIGKILL after the grace a stop gives),
// lets the work unwind and put the library away, and then ends as interrupted.

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "CommandLine.h"
#include "system/Subprocess.h"

namespace nivlet::tools {

// True once Ctrl-C has stopped the work: a failure it causes is no failure to report.
inline std::atomic<bool>& ctrlCPressed() {
    static std::atomic<bool> pressed{false};
    return pressed;
}

// `work`'s status, or `interruptedStatus` when Ctrl-C stopped it. SIGINT is taken from this
// thread and every thread it starts while `work` runs; a work that does not come back within
// the grace after its children were stopped (a network call, say) is ended there and then.
template <typename Work>
int stoppingChildrenOnCtrlC(Work&& work) {
    // Restores the signal mask however `work` ends; declared before the watcher, so the
    // watcher has stopped before the mask lets SIGINT through again.
    struct MaskKept {
        sigset_t previous;
        ~MaskKept() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
    } kept;
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    pthread_sigmask(SIG_BLOCK, &interrupt, &kept.previous);
    std::jthread watcher([interrupt](std::stop_token stop) {
        const timespec tick{0, 100'000'000};
        while (!stop.stop_requested()) {
            if (sigtimedwait(&interrupt, nullptr, &tick) != SIGINT) continue;
            ctrlCPressed() = true;
            RunningPrograms::stopAll();
            const auto deadline = std::chrono::steady_clock::now() +
                                  std::chrono::duration<double>(Subprocess::terminationGrace + 2.0);
            while (!stop.stop_requested() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (!stop.stop_requested()) endAsInterrupted();
            return;
        }
    });
    const int status = work();
    return ctrlCPressed() ? interruptedStatus : status;
}

}  // namespace nivlet::tools
