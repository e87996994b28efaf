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

// The playback control's dispatch interface, one row per member: its
// DISPID (the type library publishes the same numbers), its name, its kind,
// its arguments and its result (clientkit::DispMember). The DISPID names
// below and the member table (ReplonMembers) are made from this list alone.
#define REPLON_MEMBER_LIST(X) \
  X(1, Port, kProperty, "", 'L') \
  X(2, ShowTrackbar, kProperty, "", 'L') \
  X(3, UserName, kProperty, "", 'S') \
  X(4, Password, kProperty, "", 'S') \
  X(5, LoginFromParam, kProperty, "", 'L') \
  X(6, Language, kProperty, "", 'S') \
  X(7, SendWebCmd, kMethod, "S", 0) \
  X(8, SeekToPosition, kMethod, "SL", 'L') \
  X(9, DragToPosition, kMethod, "SL", 'L') \
  X(10, UserLoginServer, kMethod, "SS", 0) \
  X(11, LeavePage, kMethod, "", 0) \
  X(12, VC2005Check, kMethod, "L", 'S') \
  X(13, GoToURLCheck, kMethod, "", 'L') \
  X(14, IP, kProperty, "", 'S') \
  X(15, SetPlaybackPort, kMethod, "L", 0)

// The event interface likewise: DISPID, name, arguments (EventMember).
#define REPLON_EVENT_LIST(X) \
  X(1, StatusWndChanged, "SSSSSSS") \
  X(2, ButtonStatusChanged, "SI") \
  X(3, UpdateSliderPos, "SI") \
  X(4, CreateComplete, "") \
  X(5, UpdateImgLanDir, "S") \
  X(6, LoginUserAccount, "SS")

// The DISPID of each member and of each event, named as the member.
namespace ReplonDispid {
enum : int { REPLON_MEMBER_LIST(CK_MEMBER_DISPID) };
}  // namespace ReplonDispid
namespace ReplonEventDispid {
enum : int { REPLON_EVENT_LIST(CK_EVENT_DISPID) };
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
