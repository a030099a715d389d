#pragma once

#include <string>

#include "agent/AgentCall.h"
#include "agent/AgentTools.h"
#include "toolservers/LibraryRoads.h"
#include "platform/Date.h"

namespace nivlet {

class LibraryStore;

// The app's side of the agent socket: one tool call forwarded by the bridge in, one reply
// line out. publish_page files a page; the other tools are answered over the library's
// roads. Refusals and failures come back as error tool results worded for the agent.
class AgentDesk {
public:
    struct Settings {
        std::string home;  // the reader's home folder
        Clock now = systemNow;
    };

    AgentDesk(LibraryStore& store, Settings settings);

    // The reply line to `call`, without its line feed. Safe to call from several threads.
    std::string reply(const AgentCall& call);

private:
    std::string answer(const AgentTools::ToolCall& tool, const AgentCall& call);

    LibraryStore& store_;
    Settings settings_;
    LibraryRoads roads_;
};

}  // namespace nivlet
