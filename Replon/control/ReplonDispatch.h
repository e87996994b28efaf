// The playback control's scripting surface: the member table of its
// dispatch interface, its event interface, and the ProgID table that
// makes a control by name (the shared forms: clientkit/script).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "clientkit/script/ScriptControl.h"

namespace replon {

using clientkit::ClassEntry;
using clientkit::CtlValue;
using clientkit::DispMember;
using clientkit::EventMember;
using clientkit::IScriptControl;
using clientkit::MemberKind;

// The DISPID of each member of the dispatch interface and of each event,
// named as the member; the type library publishes the same numbers.
namespace ReplonDispid {
enum : int {
  Port = 1,
  ShowTrackbar = 2,
  UserName = 3,
  Password = 4,
  LoginFromParam = 5,
  Language = 6,
  SendWebCmd = 7,
  SeekToPosition = 8,
  DragToPosition = 9,
  UserLoginServer = 10,
  LeavePage = 11,
  VC2005Check = 12,
  GoToURLCheck = 13,
  IP = 14,
  SetPlaybackPort = 15,
};
}  // namespace ReplonDispid
namespace ReplonEventDispid {
enum : int {
  StatusWndChanged = 1,
  ButtonStatusChanged = 2,
  UpdateSliderPos = 3,
  CreateComplete = 4,
  UpdateImgLanDir = 5,
  LoginUserAccount = 6,
};
}  // namespace ReplonEventDispid

// The 15 members of the dispatch interface.
const std::vector<DispMember>& ReplonMembers();
// The six events of the event interface.
const std::vector<EventMember>& ReplonEvents();

// Fixed identifiers of the module and its classes.
extern const char kReplonLibId[];
extern const char kReplonDispatchId[];
extern const char kReplonEventsId[];
// The control and its property page.
const std::vector<ClassEntry>& ReplonClasses();

// A control by ProgID (exact, as registered); the module starts on the
// first call. Null with error set for a name the module does not make
// (the property page, unknown names) and once the process has made as many
// controls as the instance tables hold.
std::unique_ptr<IScriptControl> CreateReplonControl(const std::string& progId, std::string& error);

}  // namespace replon
