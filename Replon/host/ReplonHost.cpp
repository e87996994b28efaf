// replon-host: the page and the container of the playback control, on the
// JSON-lines channel of clientkit/script/ScriptHost.h. The channel is the
// page's script: it alone carries the account of LoginUserAccount;
// nothing is logged.
#include <memory>
#include <string>

#include "Replon/control/ReplonDispatch.h"
#include "clientkit/script/ScriptHost.h"

int main(int argc, char** argv) {
  clientkit::ScriptHostSpec spec;
  spec.program = "replon-host";
  spec.defaultProgId = replon::ReplonClasses()[0].progId;
  spec.members = &replon::ReplonMembers();
  spec.leavePageDispid = 11;
  spec.stateEvents = {1};  // StatusWndChanged
  // Its file dialogs are answered on the channel even without a display.
  spec.offscreenFileDialogs = true;
  spec.create = [](const std::string& progId, std::string& error) {
    return replon::CreateReplonControl(progId, error);
  };
  return clientkit::RunScriptHost(spec, argc, argv);
}
