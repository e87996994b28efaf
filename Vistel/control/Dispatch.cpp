/*
 * Turns the live-view control's member and event lists into lookup tables and makes controls by
 * ProgID. Each table is a function-local static, built on the first call and shared by later
 * callers. The lookups search those tables, and static asserts check the list numbering while the
 * code compiles.
 */
#include "Vistel/control/Dispatch.h"

#include <cstdlib>
#include <iterator>

#include "Vistel/control/VistelApp.h"
#include "Vistel/control/VistelCtrl.h"
#include "Vistel/control/WebPosSettingCtrl.h"

namespace vistel {

const char kVistelLibId[] = "{A68FF4E9-9AAB-4BDF-8E24-A7D2622CE32A}";
const char kVistelDispatchId[] = "{62E7CFFE-9470-4F7E-A3C4-8AC8ED1943CF}";
const char kVistelEventsId[] = "{22287177-241C-49FC-87B8-50DD899EA73B}";
const char kWebPosSettingDispatchId[] = "{EEB57937-139E-4051-BE85-B4381BB02761}";
const char kWebPosSettingEventsId[] = "{CD98952F-D53B-4C77-92D6-3956B230C5F2}";

// Row order matters: CreateControlByProgId takes row 0 as the live-view control and row 2 as the
// POS-settings control, so a new class goes at the end.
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
  static const std::vector<DispMember> kMembers = {VISTEL_MEMBER_LIST(CK_MEMBER_ROW)};
  static_assert(clientkit::DispidsCountFromOne({VISTEL_MEMBER_LIST(CK_MEMBER_ID)}));
  return kMembers;
}

const DispMember* FindVistelMember(const std::string& name) { return clientkit::FindMember(VistelMembers(), name); }

const DispMember* FindVistelMember(int dispid) { return clientkit::FindMember(VistelMembers(), dispid); }

const std::vector<EventMember>& VistelEvents() {
  static const std::vector<EventMember> kEvents = {VISTEL_EVENT_LIST(CK_EVENT_ROW)};
  static_assert(clientkit::DispidsCountFromOne({VISTEL_EVENT_LIST(CK_EVENT_ID)}));
  return kEvents;
}

// The hold methods are the run of DISPIDs from PTZZoomTele to PTZHome, each
// with its button.
static_assert(std::size(kPtzHoldButtons) == VistelDispid::PTZHome - VistelDispid::PTZZoomTele + 1);
// The size check above asks for 39 - 29 + 1 = 11 rows; this loop then wants exactly one row for
// each of those DISPIDs. Together they rule out a missing, repeated or out-of-range row.
static_assert([] {
  for (int d = VistelDispid::PTZZoomTele; d <= VistelDispid::PTZHome; ++d) {
    int rows = 0;
    for (const PtzHoldButton& b : kPtzHoldButtons) rows += b.dispid == d;
    if (rows != 1) return false;
  }
  return true;
}());

const char* PtzHoldButtonOf(int dispid) {
  for (const PtzHoldButton& b : kPtzHoldButtons) {
    if (b.dispid == dispid) return b.button;
  }
  return nullptr;
}

std::unique_ptr<IScriptControl> CreateControlByProgId(const std::string& progId) {
  if (progId == ModuleClasses()[2].progId) {
    VistelApp().InitInstance();
    return std::make_unique<CWebPosSettingCtrl>();
  }
  // An unknown name leaves before InitInstance, so it does not start the module.
  if (progId != ModuleClasses()[0].progId) return nullptr;
  VistelApp().InitInstance();
  return std::make_unique<CVistelCtrl>();
}

}  // namespace vistel
