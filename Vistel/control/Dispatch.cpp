#include "Vistel/control/Dispatch.h"

#include <cstdlib>

#include "Vistel/control/VistelApp.h"
#include "Vistel/control/VistelCtrl.h"
#include "Vistel/control/WebPosSettingCtrl.h"

namespace vistel {

const char kVistelLibId[] = "{A68FF4E9-9AAB-4BDF-8E24-A7D2622CE32A}";
const char kVistelDispatchId[] = "{62E7CFFE-9470-4F7E-A3C4-8AC8ED1943CF}";
const char kVistelEventsId[] = "{22287177-241C-49FC-87B8-50DD899EA73B}";
const char kWebPosSettingDispatchId[] = "{EEB57937-139E-4051-BE85-B4381BB02761}";
const char kWebPosSettingEventsId[] = "{CD98952F-D53B-4C77-92D6-3956B230C5F2}";

const std::vector<ClassEntry>& ModuleClasses() {
  static const std::vector<ClassEntry> kClasses = {
      {"Vistel.VistelCtrl.1", "{59A5A3CB-18D6-40A4-ABBC-60DBE7D98ED8}", "Hybrid Vistel"},
      {"Vistel.VistelPropPage.1", "{FD0135B2-3AE7-420C-885A-2FB3BE3C36C0}", "Hybrid Vistel Property Page"},
      {"Vistel860.WebPosSettingCtrl.1", "{16C5DC2F-7DCD-4676-96E4-DC7B9347C2CE}", "WebPosSetting"},
      {"TEST860.WebPosSettingPropPage.1", "{62DB83CF-BC54-4841-99D0-B11DAA42E3DF}", "WebPosSetting Property Page"},
  };
  return kClasses;
}

const std::vector<DispMember>& VistelMembers() {
  namespace D = VistelDispid;
  using K = MemberKind;
  static const std::vector<DispMember> kMembers = {
      {D::Port, "Port", K::kProperty, "", 'L'},
      {D::UserName, "UserName", K::kProperty, "", 'S'},
      {D::Password, "Password", K::kProperty, "", 'S'},
      {D::ViewType, "ViewType", K::kProperty, "", 'L'},
      {D::CameraAtView0, "CameraAtView0", K::kProperty, "", 'L'},
      {D::CameraAtView1, "CameraAtView1", K::kProperty, "", 'L'},
      {D::CameraAtView2, "CameraAtView2", K::kProperty, "", 'L'},
      {D::CameraAtView3, "CameraAtView3", K::kProperty, "", 'L'},
      {D::LoginFromParam, "LoginFromParam", K::kProperty, "", 'L'},
      {D::Language, "Language", K::kProperty, "", 'S'},
      {D::GetCameraId, "GetCameraId", K::kMethod, "L", 'L'},
      {D::GetCameraName, "GetCameraName", K::kMethod, "L", 'S'},
      {D::GetCameraModel, "GetCameraModel", K::kMethod, "L", 'S'},
      {D::View1x1, "View1x1", K::kMethod, "", 0},
      {D::View2x2, "View2x2", K::kMethod, "", 0},
      {D::View3x3, "View3x3", K::kMethod, "", 0},
      {D::View4x4, "View4x4", K::kMethod, "", 0},
      {D::ViewFullScreen, "ViewFullScreen", K::kMethod, "", 0},
      {D::DigitalZoomIn, "DigitalZoomIn", K::kMethod, "", 0},
      {D::DigitalZoomOut, "DigitalZoomOut", K::kMethod, "", 0},
      {D::Play, "Play", K::kMethod, "", 0},
      {D::Stop, "Stop", K::kMethod, "", 0},
      {D::Drop, "Drop", K::kMethod, "", 0},
      {D::Playback, "Playback", K::kMethod, "", 0},
      {D::Start, "Start", K::kMethod, "", 0},
      {D::Config, "Config", K::kMethod, "", 0},
      {D::Login, "Login", K::kMethod, "", 0},
      {D::Logout, "Logout", K::kMethod, "", 0},
      {D::PTZZoomTele, "PTZZoomTele", K::kMethod, "L", 0},
      {D::PTZZoomWide, "PTZZoomWide", K::kMethod, "L", 0},
      {D::PTZUp, "PTZUp", K::kMethod, "L", 0},
      {D::PTZUpRight, "PTZUpRight", K::kMethod, "L", 0},
      {D::PTZRight, "PTZRight", K::kMethod, "L", 0},
      {D::PTZDownRight, "PTZDownRight", K::kMethod, "L", 0},
      {D::PTZDown, "PTZDown", K::kMethod, "L", 0},
      {D::PTZDownLeft, "PTZDownLeft", K::kMethod, "L", 0},
      {D::PTZLeft, "PTZLeft", K::kMethod, "L", 0},
      {D::PTZUpLeft, "PTZUpLeft", K::kMethod, "L", 0},
      {D::PTZHome, "PTZHome", K::kMethod, "L", 0},
      {D::PTZPresetSet, "PTZPresetSet", K::kMethod, "", 0},
      {D::PTZPresetGo, "PTZPresetGo", K::kMethod, "", 0},
      {D::PTZPatrol, "PTZPatrol", K::kMethod, "", 0},
      {D::PTZFocus, "PTZFocus", K::kMethod, "", 0},
      {D::EMap, "EMap", K::kMethod, "", 0},
      {D::SendWebCmd, "SendWebCmd", K::kMethod, "S", 0},
      {D::UserLoginServer, "UserLoginServer", K::kMethod, "SS", 0},
      {D::View6, "View6", K::kMethod, "", 0},
      {D::View10, "View10", K::kMethod, "", 0},
      {D::View13, "View13", K::kMethod, "", 0},
      {D::ViewNxN, "ViewNxN", K::kMethod, "", 0},
      {D::View12_1, "View12_1", K::kMethod, "", 0},
      {D::View16_1, "View16_1", K::kMethod, "", 0},
      {D::AutoScan, "AutoScan", K::kMethod, "", 0},
      {D::LeavePage, "LeavePage", K::kMethod, "", 0},
      {D::TreeDragCoordinate, "TreeDragCoordinate", K::kMethod, "LL", 0},
      {D::ConnectByTreeItemDoubleClick, "ConnectByTreeItemDoubleClick", K::kMethod, "L", 0},
      {D::ConnectByTreeItemDrop, "ConnectByTreeItemDrop", K::kMethod, "L", 0},
      {D::TreeItemRClick, "TreeItemRClick", K::kMethod, "LLL", 0},
      {D::SelectCameraByTreeItemID, "SelectCameraByTreeItemID", K::kMethod, "L", 0},
      {D::VC2005Check, "VC2005Check", K::kMethod, "L", 'S'},
      {D::IP, "IP", K::kProperty, "", 'S'},
      {D::SetLivePort, "SetLivePort", K::kMethod, "L", 0},
      {D::ConnAllFromParam, "ConnAllFromParam", K::kProperty, "", 'L'},
  };
  return kMembers;
}

const DispMember* FindVistelMember(const std::string& name) { return clientkit::FindMember(VistelMembers(), name); }

const DispMember* FindVistelMember(int dispid) { return clientkit::FindMember(VistelMembers(), dispid); }

const std::vector<EventMember>& VistelEvents() {
  namespace E = VistelEventDispid;
  static const std::vector<EventMember> kEvents = {
      {E::EnablePTZControl, "EnablePTZControl", "BBBBBBB"},
      {E::ButtonStatusChanged, "ButtonStatusChanged", "SI"},
      {E::CreateComplete, "CreateComplete", ""},
      {E::UpdateImgLanDir, "UpdateImgLanDir", "S"},
      {E::TreeItemStatusChanged, "TreeItemStatusChanged", "LS"},
      {E::CameraInfoChanged, "CameraInfoChanged", "LS"},
      {E::ModifyCameraInfo, "ModifyCameraInfo", "SLS"},
      {E::StatusWndChanged, "StatusWndChanged", "SSSS"},
      {E::LbuttonUpFromActiveX, "LbuttonUpFromActiveX", "L"},
      {E::LoginUserAccount, "LoginUserAccount", "SS"},
  };
  return kEvents;
}

std::unique_ptr<IScriptControl> CreateControlByProgId(const std::string& progId) {
  if (progId == ModuleClasses()[2].progId) {
    VistelApp().InitInstance();
    return std::make_unique<CWebPosSettingCtrl>();
  }
  if (progId != ModuleClasses()[0].progId) return nullptr;
  VistelApp().InitInstance();
  return std::make_unique<CVistelCtrl>();
}

}  // namespace vistel
