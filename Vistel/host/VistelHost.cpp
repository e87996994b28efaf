// vistel-host: the page and the container of the live-view control, on
// the JSON-lines channel of clientkit/script/ScriptHost.h. The channel is
// the page's script: it alone carries the account of LoginUserAccount;
// nothing is logged. Its window is the page (LivePage.h): the page's
// buttons and the channel drive the same members.

#include <cstdio>
#include <string>
#include <vector>

#include "Vistel/control/Dispatch.h"
#include "Vistel/control/InstanceSettingsStore.h"
#include "Vistel/control/VistelCtrl.h"
#include "Vistel/host/LivePage.h"
#include "Vistel/host/PlaybackLauncher.h"
#include "Vistel/viewer/LiveViewerDlg.h"
#include "Vistel/viewer/LiveViewerModel.h"
#include "clientkit/script/ScriptHost.h"
#include "clientkit/script/PageControl.h"

int main(int argc, char** argv) {
  clientkit::ScriptHostSpec spec;
  spec.program = "vistel-host";
  spec.defaultProgId = "Vistel.VistelCtrl.1";
  spec.members = &vistel::VistelMembers();
  spec.leavePageDispid = vistel::VistelDispid::LeavePage;
  spec.stateEvents = {vistel::VistelEventDispid::StatusWndChanged};
  // "--control pos": the POS-settings control and its members instead.
  std::vector<char*> args(argv, argv + argc);
  for (size_t i = 1; i + 1 < args.size(); ++i) {
    if (std::string(args[i]) != "--control") continue;
    if (std::string(args[i + 1]) == "pos") {
      spec.defaultProgId = "Vistel860.WebPosSettingCtrl.1";
      spec.members = &vistel::WebPosSettingMembers();
      spec.leavePageDispid = vistel::WebPosSettingDispid::LeavePage;
      spec.stateEvents.clear();
    } else if (std::string(args[i + 1]) != "live") {
      std::fprintf(stderr, "vistel-host: --control live or pos\n");
      return 2;
    }
    args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
    break;
  }
  argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  argv = args.data();
  spec.create = [](const std::string& progId, std::string&) -> std::unique_ptr<clientkit::IScriptControl> {
    std::unique_ptr<clientkit::IScriptControl> control = vistel::CreateControlByProgId(progId);
    if (dynamic_cast<vistel::CVistelCtrl*>(control.get()) == nullptr) return control;
    return std::make_unique<clientkit::CPageControl>(
        std::move(control), vistel::VistelMembers(),
        [](clientkit::IScriptControl& c) -> QWidget* {
          vistel::CLiveViewerDlg* viewer = static_cast<vistel::CVistelCtrl&>(c).Viewer();
          return viewer != nullptr ? viewer->GetWindow() : nullptr;
        },
        &vistel::MakeLivePage);
  };
  spec.beforeCreate = [] {
    vistel::SetViewerSettingsFactory([](int instance) { return vistel::NewInstanceSettingsStore(instance); });
    vistel::SetPlaybackLauncher(&vistel::LaunchPlaybackHost);
  };
  return clientkit::RunScriptHost(spec, argc, argv);
}
