// The live-view control's scripting surface: the member table of its
// dispatch interface, its event interface, and the ProgID table that
// makes a control by name (the shared forms: clientkit/script).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "clientkit/script/ScriptControl.h"

namespace vistel {

using clientkit::CtlValue;
using clientkit::DispMember;
using clientkit::EventMember;
using clientkit::IScriptControl;
using clientkit::MemberKind;

// The DISPID of each member of the live-view control's dispatch interface
// and of each event, named as the member; the type library publishes the
// same numbers.
namespace VistelDispid {
enum : int {
  Port = 1,
  UserName = 2,
  Password = 3,
  ViewType = 4,
  CameraAtView0 = 5,
  CameraAtView1 = 6,
  CameraAtView2 = 7,
  CameraAtView3 = 8,
  LoginFromParam = 9,
  Language = 10,
  GetCameraId = 11,
  GetCameraName = 12,
  GetCameraModel = 13,
  View1x1 = 14,
  View2x2 = 15,
  View3x3 = 16,
  View4x4 = 17,
  ViewFullScreen = 18,
  DigitalZoomIn = 19,
  DigitalZoomOut = 20,
  Play = 21,
  Stop = 22,
  Drop = 23,
  Playback = 24,
  Start = 25,
  Config = 26,
  Login = 27,
  Logout = 28,
  PTZZoomTele = 29,
  PTZZoomWide = 30,
  PTZUp = 31,
  PTZUpRight = 32,
  PTZRight = 33,
  PTZDownRight = 34,
  PTZDown = 35,
  PTZDownLeft = 36,
  PTZLeft = 37,
  PTZUpLeft = 38,
  PTZHome = 39,
  PTZPresetSet = 40,
  PTZPresetGo = 41,
  PTZPatrol = 42,
  PTZFocus = 43,
  EMap = 44,
  SendWebCmd = 45,
  UserLoginServer = 46,
  View6 = 47,
  View10 = 48,
  View13 = 49,
  ViewNxN = 50,
  View12_1 = 51,
  View16_1 = 52,
  AutoScan = 53,
  LeavePage = 54,
  TreeDragCoordinate = 55,
  ConnectByTreeItemDoubleClick = 56,
  ConnectByTreeItemDrop = 57,
  TreeItemRClick = 58,
  SelectCameraByTreeItemID = 59,
  VC2005Check = 60,
  IP = 61,
  SetLivePort = 62,
  ConnAllFromParam = 63,
};
}  // namespace VistelDispid
namespace VistelEventDispid {
enum : int {
  EnablePTZControl = 1,
  ButtonStatusChanged = 2,
  CreateComplete = 3,
  UpdateImgLanDir = 4,
  TreeItemStatusChanged = 5,
  CameraInfoChanged = 6,
  ModifyCameraInfo = 7,
  StatusWndChanged = 8,
  LbuttonUpFromActiveX = 9,
  LoginUserAccount = 10,
};
}  // namespace VistelEventDispid

// The 63 members of the live-view control's dispatch interface.
const std::vector<DispMember>& VistelMembers();
// By name (letters compared without regard to case) or DISPID; null when
// there is none.
const DispMember* FindVistelMember(const std::string& name);
const DispMember* FindVistelMember(int dispid);

// The ten events of the event interface.
const std::vector<EventMember>& VistelEvents();

// The POS-settings control's DISPIDs, named likewise.
namespace WebPosSettingDispid {
enum : int {
  Port = 1,
  UserName = 2,
  Password = 3,
  Language = 4,
  LoadPosSettingPage = 5,
  LeavePage = 6,
};
}  // namespace WebPosSettingDispid
namespace WebPosSettingEventDispid {
enum : int {
  ReloadPage = 1,
};
}  // namespace WebPosSettingEventDispid

// The POS-settings control's six members and its one event ("ReloadPage").
const std::vector<DispMember>& WebPosSettingMembers();
const std::vector<EventMember>& WebPosSettingEvents();

// Fixed identifiers of the module and its classes.
using clientkit::ClassEntry;
extern const char kVistelLibId[];
extern const char kVistelDispatchId[];
extern const char kVistelEventsId[];
extern const char kWebPosSettingDispatchId[];
extern const char kWebPosSettingEventsId[];
// The four classes of the module (both controls and their property pages).
const std::vector<ClassEntry>& ModuleClasses();

// A control by ProgID (exact, as registered): the live-view control or the
// POS-settings control; the module starts on the first call. Null for a
// name the module does not make (the property pages, unknown names).
std::unique_ptr<IScriptControl> CreateControlByProgId(const std::string& progId);

}  // namespace vistel
