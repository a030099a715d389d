#pragma once

#include <string>
#include <vector>

#include "CommandWork.h"
#include "library/LibraryStore.h"
#include "platform/Error.h"

namespace nivlet::tools {

// The lines of the usage text for the project commands.
extern const char* const projectUsage;

bool isProjectCommand(const std::string& command);
// Reads the words of the project command `command` and gives its work; a broken rule of
// nesting or membership is thrown as ProjectError, a name several share as SharedName.
CommandWork projectCommand(const std::string& command, Arguments arguments);

// A name that several projects, or several folders of one project, share. Names need not be
// unique, and a command that changes one must not guess: it is refused, with each of them
// listed by id so that the reader can name one.
class SharedName : public Error {
public:
    SharedName(const std::string& sentence, std::vector<std::string> candidates)
        : Error(sentence), candidates_(std::move(candidates)) {}
    // One line for each: its id, then what tells it apart.
    const std::vector<std::string>& candidates() const { return candidates_; }

private:
    std::vector<std::string> candidates_;
};

// A project by id, else the one of that name; an Error "no project named NAME" when none is,
// SharedName when several are.
const Project& projectNamed(const std::vector<Project>& projects, const std::string& name);

}  // namespace nivlet::tools
