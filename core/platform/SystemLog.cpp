#include "platform/SystemLog.h"

#include <syslog.h>

#include <mutex>

namespace nivlet::SystemLog {

namespace {

std::mutex lock;
std::function<void(const Entry&)> testSink;
// openlog keeps the pointer it is given, so the tag lives for the process.
std::string openedTag;

}  // namespace

void error(const Entry& entry) {
    std::lock_guard guard(lock);
    if (testSink) {
        testSink(entry);
        return;
    }
    if ((setlogmask(0) & LOG_MASK(LOG_ERR)) == 0) return;
    if (openedTag.empty()) {
        openedTag = entry.subsystem;
        openlog(openedTag.c_str(), LOG_PID, LOG_USER);
    }
    syslog(LOG_ERR, "[%s] %s", entry.category.c_str(), entry.message.c_str());
}

void setSink(std::function<void(const Entry&)> sink) {
    std::lock_guard guard(lock);
    testSink = std::move(sink);
}

}  // namespace nivlet::SystemLog
