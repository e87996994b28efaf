// One request line of the channel carried out and replied to (the requests
// of ScriptHost.h): a member's call or property, a container's verb, or a
// dialog request. GUI thread.
#pragma once

#include <string>

#include "clientkit/script/ScriptHost.h"

namespace clientkit::scripthost {

// One queued line (kLongLine for one that was too long); false when the
// page was left. Inside a modal dialog only dialog requests are carried
// out.
bool HandleQueued(const ScriptHostSpec& spec, IScriptControl& control, const std::string& line, bool inDialog);

}  // namespace clientkit::scripthost
