// vistel-host: the page and the container of the live-view control, on
// the JSON-lines channel of clientkit/script/ScriptHost.h. The channel is
// the page's script: it alone carries the account of LoginUserAccount;
// nothing is logged.
#include <string>

#include "Vistel/control/Dispatch.h"
#include "Vistel/control/InstanceSettingsStore.h"
#include "Vistel/control/VistelCtrl.h"
#include "Vistel/viewer/LiveViewerModel.h"
#include "clientkit/script/ScriptHost.h"

int main(int argc, char** argv) {
  clientkit::ScriptHostSpec spec;
  spec.program = "vistel-host";
  spec.defaultProgId = "Vistel.VistelCtrl.1";
  spec.members = &vistel::VistelMembers();
  spec.leavePageDispid = 54;
  spec.create = [](const std::string& progId, std::string&) { return vistel::CreateControlByProgId(progId); };
  spec.beforeCreate = [] {
    vistel::SetViewerSettingsFactory([](int instance) { return vistel::NewInstanceSettingsStore(instance); });
  };
  return clientkit::RunScriptHost(spec, argc, argv);
}
