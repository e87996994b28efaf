// The script host's command line (ScriptHost.h).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "clientkit/script/ScriptHost.h"

namespace clientkit::scripthost {

struct HostArgs {
  std::string progId;
  std::string page;
  bool hasPage = false, useSocket = false;
  int width = 900, height = 600;
  std::vector<std::pair<std::string, std::string>> params;
};

// The command line; false (after the usage line) for one it does not take.
bool ParseHostArgs(const ScriptHostSpec& spec, int argc, char** argv, HostArgs& args);

}  // namespace clientkit::scripthost
