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
  using K = MemberKind;
  static const std::vector<DispMember> kMembers = {
      {1, "Port", K::kProperty, "", 'L'},
      {2, "UserName", K::kProperty, "", 'S'},
      {3, "Password", K::kProperty, "", 'S'},
      {4, "ViewType", K::kProperty, "", 'L'},
      {5, "CameraAtView0", K::kProperty, "", 'L'},
      {6, "CameraAtView1", K::kProperty, "", 'L'},
      {7, "CameraAtView2", K::kProperty, "", 'L'},
      {8, "CameraAtView3", K::kProperty, "", 'L'},
      {9, "LoginFromParam", K::kProperty, "", 'L'},
      {10, "Language", K::kProperty, "", 'S'},
      {11, "GetCameraId", K::kMethod, "L", 'L'},
      {12, "GetCameraName", K::kMethod, "L", 'S'},
      {13, "GetCameraModel", K::kMethod, "L", 'S'},
      {14, "View1x1", K::kMethod, "", 0},
      {15, "View2x2", K::kMethod, "", 0},
      {16, "View3x3", K::kMethod, "", 0},
      {17, "View4x4", K::kMethod, "", 0},
      {18, "ViewFullScreen", K::kMethod, "", 0},
      {19, "DigitalZoomIn", K::kMethod, "", 0},
      {20, "DigitalZoomOut", K::kMethod, "", 0},
      {21, "Play", K::kMethod, "", 0},
      {22, "Stop", K::kMethod, "", 0},
      {23, "Drop", K::kMethod, "", 0},
      {24, "Playback", K::kMethod, "", 0},
      {25, "Start", K::kMethod, "", 0},
      {26, "Config", K::kMethod, "", 0},
      {27, "Login", K::kMethod, "", 0},
      {28, "Logout", K::kMethod, "", 0},
      {29, "PTZZoomTele", K::kMethod, "L", 0},
      {30, "PTZZoomWide", K::kMethod, "L", 0},
      {31, "PTZUp", K::kMethod, "L", 0},
      {32, "PTZUpRight", K::kMethod, "L", 0},
      {33, "PTZRight", K::kMethod, "L", 0},
      {34, "PTZDownRight", K::kMethod, "L", 0},
      {35, "PTZDown", K::kMethod, "L", 0},
      {36, "PTZDownLeft", K::kMethod, "L", 0},
      {37, "PTZLeft", K::kMethod, "L", 0},
      {38, "PTZUpLeft", K::kMethod, "L", 0},
      {39, "PTZHome", K::kMethod, "L", 0},
      {40, "PTZPresetSet", K::kMethod, "", 0},
      {41, "PTZPresetGo", K::kMethod, "", 0},
      {42, "PTZPatrol", K::kMethod, "", 0},
      {43, "PTZFocus", K::kMethod, "", 0},
      {44, "EMap", K::kMethod, "", 0},
      {45, "SendWebCmd", K::kMethod, "S", 0},
      {46, "UserLoginServer", K::kMethod, "SS", 0},
      {47, "View6", K::kMethod, "", 0},
      {48, "View10", K::kMethod, "", 0},
      {49, "View13", K::kMethod, "", 0},
      {50, "ViewNxN", K::kMethod, "", 0},
      {51, "View12_1", K::kMethod, "", 0},
      {52, "View16_1", K::kMethod, "", 0},
      {53, "AutoScan", K::kMethod, "", 0},
      {54, "LeavePage", K::kMethod, "", 0},
      {55, "TreeDragCoordinate", K::kMethod, "LL", 0},
      {56, "ConnectByTreeItemDoubleClick", K::kMethod, "L", 0},
      {57, "ConnectByTreeItemDrop", K::kMethod, "L", 0},
      {58, "TreeItemRClick", K::kMethod, "LLL", 0},
      {59, "SelectCameraByTreeItemID", K::kMethod, "L", 0},
      {60, "VC2005Check", K::kMethod, "L", 'S'},
      {61, "IP", K::kProperty, "", 'S'},
      {62, "SetLivePort", K::kMethod, "L", 0},
      {63, "ConnAllFromParam", K::kProperty, "", 'L'},
  };
  return kMembers;
}

const DispMember* FindVistelMember(const std::string& name) { return clientkit::FindMember(VistelMembers(), name); }

const DispMember* FindVistelMember(int dispid) { return clientkit::FindMember(VistelMembers(), dispid); }

const std::vector<EventMember>& VistelEvents() {
  static const std::vector<EventMember> kEvents = {
      {1, "EnablePTZControl", "BBBBBBB"}, {2, "ButtonStatusChanged", "SI"},
      {3, "CreateComplete", ""},          {4, "UpdateImgLanDir", "S"},
      {5, "TreeItemStatusChanged", "LS"}, {6, "CameraInfoChanged", "LS"},
      {7, "ModifyCameraInfo", "SLS"},     {8, "StatusWndChanged", "SSSS"},
      {9, "LbuttonUpFromActiveX", "L"},   {10, "LoginUserAccount", "SS"},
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
