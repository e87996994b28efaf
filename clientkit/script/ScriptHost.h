// The page and the container of a browser control as a program: it makes
// the control by ProgID, hands it the page address and the object
// parameters of its command line, creates its window and then carries
// every dispatch member and every event on a JSON-lines channel: standard
// input and output, or with --socket an owner-only socket in
// $XDG_RUNTIME_DIR (its path is the first line on standard output).
//
//   request: {"id":1,"member":"SendWebCmd","args":["view2x2"]}
//            {"id":2,"dispid":1}                (property get)
//            {"id":3,"member":"Port","put":true,"args":[5151]}
//            {"id":4,"verb":"Properties"}      (the container's verb)
//   reply:   {"id":1,"ok":true,"result":null}
//            {"id":9,"ok":false,"error":"unknown member"}
//   event:   {"event":"LoginUserAccount","dispid":6,"args":["viewer","..."]}
//            {"event":"MessageBox","dispid":0,"args":["Error","text",1]}
//
// The host installs the desktop services (clientkit/ui/QtUiServices.h): on
// a display message boxes, dialogs and the clipboard are the desktop's;
// without one (or on the offscreen platform) boxes go to standard error
// with their default answer. Every box, answered, is also an event: its
// caption, text and answer (IDOK 1, IDCANCEL 2, IDYES 6, IDNO 7).
//
// The channel is the page's script: it alone carries what the control's
// events carry; nothing is logged. End of input leaves the page. A state
// event (the status line) comes only when it changed.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clientkit/script/ScriptControl.h"

namespace clientkit {

struct ScriptHostSpec {
  const char* program;        // "vistel-host", in messages and the socket's name
  const char* defaultProgId;  // without --progid
  const std::vector<DispMember>* members;
  int leavePageDispid;  // the member that ends the page, also run at end of input
  // The control of a ProgID; null for one the module does not make, with
  // the reason in error (empty: the name is unknown).
  std::function<std::unique_ptr<IScriptControl>(const std::string& progId, std::string& error)> create;
  // Run once the message loop exists, before the control is made.
  std::function<void()> beforeCreate;
  // File and folder dialogs also without a display, for the channel to
  // answer; otherwise they are cancelled there.
  bool offscreenFileDialogs = false;
  // Events that report a state (the status line): carried only when their
  // arguments differ from the last ones carried.
  std::vector<int> stateEvents;
};

// The program's main: 0 when the page was left, 2 for a command line or a
// control it cannot use.
int RunScriptHost(const ScriptHostSpec& spec, int argc, char** argv);

}  // namespace clientkit
