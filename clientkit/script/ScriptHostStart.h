// What the script host sets up before it serves its channel: the toolkit
// and the desktop services, the control, the owner-only socket. Main
// thread, once each.
#pragma once

#include <memory>
#include <string>

#include "clientkit/script/ScriptHostArgs.h"

namespace clientkit::scripthost {

// The toolkit and the UI services, once for the process.
void StartToolkit(const ScriptHostSpec& spec);
// The control the command line names, with its object parameters and its
// page; null (said on stderr) when it cannot be had.
std::unique_ptr<IScriptControl> MakeControl(const ScriptHostSpec& spec, const HostArgs& args);
// Listens on $XDG_RUNTIME_DIR/<program>.<pid>.sock for the user who runs
// the host (path set); -1, said on stderr, when it cannot.
int OpenSocket(const char* program, std::string& path);

}  // namespace clientkit::scripthost
