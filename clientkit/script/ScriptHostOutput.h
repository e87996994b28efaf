// What the script host writes on its channel: replies to requests and the
// control's events, one JSON line each (ScriptHost.h). A state event goes
// out only when it differs from the last one that went out.
//
// Threads: OnEvent may come from any thread the control fires on; the
// rest run on the host's GUI thread.
#pragma once

#include <string>
#include <vector>

#include "clientkit/script/JsonLine.h"
#include "clientkit/script/ScriptControl.h"

namespace clientkit::scripthost {

// Where lines go from now on: standard output at first, a socket's client,
// or -1 (lines dropped while no one reads). GUI thread.
void SetOutputFd(int fd);
// One line, whole; dropped when the reader went away.
void WriteLine(const std::string& line);

std::string ValueJson(const CtlValue& v);
// A request's id as its reply repeats it: a whole number, a string, or null.
std::string IdJson(const JsonValue* id);
// resultOrError is JSON text when ok, the error's plain text otherwise.
void Reply(const std::string& id, bool ok, const std::string& resultOrError);

// The events that report a state (ScriptHostSpec::stateEvents).
void SetStateEvents(const std::vector<int>& dispids);
// The control's event sink.
void OnEvent(int dispid, const char* name, const std::vector<CtlValue>& args, void*);
// A new reader hears every state afresh.
void ForgetStates();

}  // namespace clientkit::scripthost
