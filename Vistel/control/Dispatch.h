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

// The live-view control's dispatch interface, one row per member: its
// DISPID (the type library publishes the same numbers), its name, its kind,
// its arguments and its result (clientkit::DispMember). The DISPID names
// below and the member table (VistelMembers) are made from this list alone.
#define VISTEL_MEMBER_LIST(X) \
  X(1, Port, kProperty, "", 'L') \
  X(2, UserName, kProperty, "", 'S') \
  X(3, Password, kProperty, "", 'S') \
  X(4, ViewType, kProperty, "", 'L') \
  X(5, CameraAtView0, kProperty, "", 'L') \
  X(6, CameraAtView1, kProperty, "", 'L') \
  X(7, CameraAtView2, kProperty, "", 'L') \
  X(8, CameraAtView3, kProperty, "", 'L') \
  X(9, LoginFromParam, kProperty, "", 'L') \
  X(10, Language, kProperty, "", 'S') \
  X(11, GetCameraId, kMethod, "L", 'L') \
  X(12, GetCameraName, kMethod, "L", 'S') \
  X(13, GetCameraModel, kMethod, "L", 'S') \
  X(14, View1x1, kMethod, "", 0) \
  X(15, View2x2, kMethod, "", 0) \
  X(16, View3x3, kMethod, "", 0) \
  X(17, View4x4, kMethod, "", 0) \
  X(18, ViewFullScreen, kMethod, "", 0) \
  X(19, DigitalZoomIn, kMethod, "", 0) \
  X(20, DigitalZoomOut, kMethod, "", 0) \
  X(21, Play, kMethod, "", 0) \
  X(22, Stop, kMethod, "", 0) \
  X(23, Drop, kMethod, "", 0) \
  X(24, Playback, kMethod, "", 0) \
  X(25, Start, kMethod, "", 0) \
  X(26, Config, kMethod, "", 0) \
  X(27, Login, kMethod, "", 0) \
  X(28, Logout, kMethod, "", 0) \
  X(29, PTZZoomTele, kMethod, "L", 0) \
  X(30, PTZZoomWide, kMethod, "L", 0) \
  X(31, PTZUp, kMethod, "L", 0) \
  X(32, PTZUpRight, kMethod, "L", 0) \
  X(33, PTZRight, kMethod, "L", 0) \
  X(34, PTZDownRight, kMethod, "L", 0) \
  X(35, PTZDown, kMethod, "L", 0) \
  X(36, PTZDownLeft, kMethod, "L", 0) \
  X(37, PTZLeft, kMethod, "L", 0) \
  X(38, PTZUpLeft, kMethod, "L", 0) \
  X(39, PTZHome, kMethod, "L", 0) \
  X(40, PTZPresetSet, kMethod, "", 0) \
  X(41, PTZPresetGo, kMethod, "", 0) \
  X(42, PTZPatrol, kMethod, "", 0) \
  X(43, PTZFocus, kMethod, "", 0) \
  X(44, EMap, kMethod, "", 0) \
  X(45, SendWebCmd, kMethod, "S", 0) \
  X(46, UserLoginServer, kMethod, "SS", 0) \
  X(47, View6, kMethod, "", 0) \
  X(48, View10, kMethod, "", 0) \
  X(49, View13, kMethod, "", 0) \
  X(50, ViewNxN, kMethod, "", 0) \
  X(51, View12_1, kMethod, "", 0) \
  X(52, View16_1, kMethod, "", 0) \
  X(53, AutoScan, kMethod, "", 0) \
  X(54, LeavePage, kMethod, "", 0) \
  X(55, TreeDragCoordinate, kMethod, "LL", 0) \
  X(56, ConnectByTreeItemDoubleClick, kMethod, "L", 0) \
  X(57, ConnectByTreeItemDrop, kMethod, "L", 0) \
  X(58, TreeItemRClick, kMethod, "LLL", 0) \
  X(59, SelectCameraByTreeItemID, kMethod, "L", 0) \
  X(60, VC2005Check, kMethod, "L", 'S') \
  X(61, IP, kProperty, "", 'S') \
  X(62, SetLivePort, kMethod, "L", 0) \
  X(63, ConnAllFromParam, kProperty, "", 'L')

// The event interface likewise: DISPID, name, arguments (EventMember).
#define VISTEL_EVENT_LIST(X) \
  X(1, EnablePTZControl, "BBBBBBB") \
  X(2, ButtonStatusChanged, "SI") \
  X(3, CreateComplete, "") \
  X(4, UpdateImgLanDir, "S") \
  X(5, TreeItemStatusChanged, "LS") \
  X(6, CameraInfoChanged, "LS") \
  X(7, ModifyCameraInfo, "SLS") \
  X(8, StatusWndChanged, "SSSS") \
  X(9, LbuttonUpFromActiveX, "L") \
  X(10, LoginUserAccount, "SS")

// The DISPID of each member and of each event, named as the member.
namespace VistelDispid {
enum : int { VISTEL_MEMBER_LIST(CK_MEMBER_DISPID) };
}  // namespace VistelDispid
namespace VistelEventDispid {
enum : int { VISTEL_EVENT_LIST(CK_EVENT_DISPID) };
}  // namespace VistelEventDispid

// The 63 members of the live-view control's dispatch interface.
const std::vector<DispMember>& VistelMembers();
// By name (letters compared without regard to case) or DISPID; null when
// there is none.
const DispMember* FindVistelMember(const std::string& name);
const DispMember* FindVistelMember(int dispid);

// The ten events of the event interface.
const std::vector<EventMember>& VistelEvents();

// The page's buttons that the PTZ hold methods (PTZZoomTele to PTZHome)
// press while their argument is not 0, by the method's DISPID.
struct PtzHoldButton {
  int dispid;
  const char* button;
};
constexpr PtzHoldButton kPtzHoldButtons[] = {
    {VistelDispid::PTZZoomTele, "BUTTON_PTZ_ZOOM_TELE"},
    {VistelDispid::PTZZoomWide, "BUTTON_PTZ_ZOOM_WIDE"},
    {VistelDispid::PTZUp, "BUTTON_PTZ_UP"},
    {VistelDispid::PTZUpRight, "BUTTON_PTZ_UPRIGHT"},
    {VistelDispid::PTZRight, "BUTTON_PTZ_RIGHT"},
    {VistelDispid::PTZDownRight, "BUTTON_PTZ_DOWNRIGHT"},
    {VistelDispid::PTZDown, "BUTTON_PTZ_DOWN"},
    {VistelDispid::PTZDownLeft, "BUTTON_PTZ_DOWNLEFT"},
    {VistelDispid::PTZLeft, "BUTTON_PTZ_LEFT"},
    {VistelDispid::PTZUpLeft, "BUTTON_PTZ_UPLEFT"},
    {VistelDispid::PTZHome, "BUTTON_PTZ_HOME"},
};
// The button a PTZ hold method presses; null for any other DISPID.
const char* PtzHoldButtonOf(int dispid);

// The POS-settings control's members and events, each a list as above.
#define WEBPOSSETTING_MEMBER_LIST(X) \
  X(1, Port, kProperty, "", 'L') \
  X(2, UserName, kProperty, "", 'S') \
  X(3, Password, kProperty, "", 'S') \
  X(4, Language, kProperty, "", 'S') \
  X(5, LoadPosSettingPage, kMethod, "", 0) \
  X(6, LeavePage, kMethod, "", 0)

#define WEBPOSSETTING_EVENT_LIST(X) X(1, ReloadPage, "")

// Its DISPIDs, named likewise.
namespace WebPosSettingDispid {
enum : int { WEBPOSSETTING_MEMBER_LIST(CK_MEMBER_DISPID) };
}  // namespace WebPosSettingDispid
namespace WebPosSettingEventDispid {
enum : int { WEBPOSSETTING_EVENT_LIST(CK_EVENT_DISPID) };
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
