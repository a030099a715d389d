#pragma once

#include <functional>
#include <string>

namespace nivlet::SystemLog {

// One line for the system log (syslog(3), read by journald): who wrote it and why.
struct Entry {
    std::string subsystem;  // the program's identity, as the log's tag
    std::string category;   // the part of the program, written before the message
    std::string message;
};

// Writes `entry` at error level, when the log takes error lines at all. Only texts that may be
// read by anyone who reads the log belong here: syslog keeps no private parts.
void error(const Entry& entry);

// Tests take the lines instead of the system log while a sink is set; an empty one restores it.
void setSink(std::function<void(const Entry&)> sink);

}  // namespace nivlet::SystemLog
