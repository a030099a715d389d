#pragma once

#include <string>
#include <vector>

#include "library/LibraryStore.h"

namespace nivlet::tools {

// The lines of the usage text for the project commands.
extern const char* const projectUsage;

bool isProjectCommand(const std::string& command);
// Whether `arguments` suit the project command `command`.
bool projectArgumentsFit(const std::string& command, const std::vector<std::string>& arguments);
// A project by id, else the first (oldest) of that name; ProjectError noProject when none is.
const Project& projectNamed(const std::vector<Project>& projects, const std::string& name);
// Runs a project command; a broken rule of nesting or membership is thrown as ProjectError.
int runProjectCommand(LibraryStore& store, const std::string& command, const std::vector<std::string>& arguments);

}  // namespace nivlet::tools
