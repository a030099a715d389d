#pragma once

#include <optional>
#include <string>

#include "platform/Date.h"
#include "platform/Json.h"

namespace nivlet {

class AgentRoads;
class LibraryStore;

// The app's answer to publish_page: reads the page an agent sent, decides its project and
// folder, makes what is missing of them, and files the page there.
namespace PagePublisher {

// The project that takes a page whose agent named no project and whose working folder
// belongs to none.
inline constexpr std::string_view landingProject = "Agent pages";

struct Call {
    const json& arguments;
    std::optional<std::string> cwd;     // the agent's working folder
    std::optional<std::string> client;  // the agent's name
};

// Files the page and returns the reply: "Published \"<title>\" in <location>. The reader's
// reference to it is Nivlet document <ID>." Throws the page's refusals (PublishedPage::Refusal),
// the folder refusal (AgentLibrary::Refusal) and the library's errors; a refusal changes nothing.
std::string publish(const Call& call, AgentRoads& roads, LibraryStore& store, const std::string& home, Date at);

}  // namespace PagePublisher
}  // namespace nivlet
