#pragma once

// The work of a command that calls a model. A model's command-line tool (claude, codex) runs
// in a process group of its own, which neither the terminal's Ctrl-C nor its hang-up reaches,
// and a SIGTERM (kill, timeout) ends only this process: the tool would be left running, with
// the run's private folder (and the tool server's token in it) behind. So on SIGINT, SIGTERM
// or SIGHUP the command stops those tools itself: it sends them SIGTERM (SIGKILL after the
// grace a stop gives), lets the work unwind and put the library and the run's folder away, and
// then ends by the signal it got. On a terminal a line shows that the command waits for the
// model (WaitingLine.h).

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "CommandLine.h"
#include "WaitingLine.h"
#include "system/Subprocess.h"

namespace nivlet::tools {

// The signal that stopped the work, 0 while none has: a failure it causes is no failure to
// report.
inline std::atomic<int>& stoppingSignal() {
    static std::atomic<int> received{0};
    return received;
}

// `work`'s status, or `stoppedStatus` of the signal that stopped it. SIGINT, SIGTERM and
// SIGHUP are taken from this thread and every thread it starts while `work` runs; a work that
// does not come back within the grace after its children were stopped (a network call, say)
// is ended there and then.
template <typename Work>
int modelWork(Work&& work) {
    // Restores the signal mask however `work` ends; declared before the watcher, so the
    // watcher has stopped before the mask lets the signals through again.
    struct MaskKept {
        sigset_t previous;
        ~MaskKept() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
    } kept;
    sigset_t stopping;
    sigemptyset(&stopping);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stopping, signal);
    pthread_sigmask(SIG_BLOCK, &stopping, &kept.previous);
    WaitingLine waiting;
    std::jthread watcher([stopping, &waiting](std::stop_token stop) {
        const timespec tick{0, 100'000'000};
        while (!stop.stop_requested()) {
            const int signal = sigtimedwait(&stopping, nullptr, &tick);
            if (signal <= 0) continue;
            stoppingSignal() = signal;
            waiting.end();
            RunningPrograms::stopAll();
            const auto deadline = std::chrono::steady_clock::now() +
                                  std::chrono::duration<double>(Subprocess::terminationGrace + 2.0);
            while (!stop.stop_requested() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (!stop.stop_requested()) endBySignal(signal);
            return;
        }
    });
    const int status = work();
    watcher.request_stop();
    watcher.join();
    waiting.end();
    return stoppingSignal() ? stoppedStatus(stoppingSignal()) : status;
}

}  // namespace nivlet::tools
