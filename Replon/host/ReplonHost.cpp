// replon-host: the page and the container of the playback control, on the
// JSON-lines channel of clientkit/script/ScriptHost.h. The channel is the
// page's script: it alone carries the account of LoginUserAccount;
// nothing is logged. Its window is the page (PlaybackPage.h): the page's
// buttons and sliders and the channel drive the same members.
#include <QDialog>
#include <memory>
#include <string>

#include "Replon/control/ReplonCtrl.h"
#include "Replon/control/ReplonDispatch.h"
#include "Replon/host/PlaybackPage.h"
#include "Replon/viewer/ViewerDlg.h"
#include "clientkit/script/ScriptHost.h"
#include "clientkit/script/PageControl.h"

int main(int argc, char** argv) {
  clientkit::ScriptHostSpec spec;
  spec.program = "replon-host";
  spec.defaultProgId = replon::ReplonClasses()[0].progId;
  spec.members = &replon::ReplonMembers();
  spec.leavePageDispid = replon::ReplonDispid::LeavePage;
  spec.stateEvents = {replon::ReplonEventDispid::StatusWndChanged};
  // Its file dialogs are answered on the channel even without a display.
  spec.offscreenFileDialogs = true;
  spec.create = [](const std::string& progId, std::string& error) -> std::unique_ptr<clientkit::IScriptControl> {
    std::unique_ptr<clientkit::IScriptControl> control = replon::CreateReplonControl(progId, error);
    if (dynamic_cast<replon::CReplonCtrl*>(control.get()) == nullptr) return control;
    return std::make_unique<clientkit::CPageControl>(
        std::move(control), replon::ReplonMembers(),
        [](clientkit::IScriptControl& c) -> QWidget* {
          replon::CViewerDlg* viewer = static_cast<replon::CReplonCtrl&>(c).Viewer();
          return viewer != nullptr ? viewer->Window() : nullptr;
        },
        &replon::MakePlaybackPage);
  };
  return clientkit::RunScriptHost(spec, argc, argv);
}
