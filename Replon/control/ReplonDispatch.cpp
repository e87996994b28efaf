/*
 * Holds the tables that describe the control to scripts and makes controls by ProgID. Member and
 * event rows expand from the lists in the header, which also give the DISPID names, so numbers and
 * names cannot drift apart. The tables are built on first use and then shared.
 */
#include "Replon/control/ReplonDispatch.h"

#include "Replon/app/InstanceTables.h"
#include "Replon/app/ReplonApp.h"
#include "Replon/control/ReplonCtrl.h"

namespace replon {

const char kReplonLibId[] = "{3B0D8C52-6E1F-4A7B-9C25-51D7A0E4F318}";
const char kReplonDispatchId[] = "{8F4C2E71-0B9A-4D36-A5E8-2C61F7D3B094}";
const char kReplonEventsId[] = "{D26A5B3E-74C8-4F0D-8B19-E3A0C5F2716B}";

const std::vector<ClassEntry>& ReplonClasses() {
  static const std::vector<ClassEntry> kClasses = {
      {"REPLON.ReplonCtrl.1", "{6C9E0A14-F2B7-4E58-9D3A-B8047C1E5F62}", "Replon Control"},
      {"REPLON.ReplonPropPage.1", "{A1F3D605-4C8B-42E9-B7D0-5E2C9F86A3B1}", "Replon Property Page"},
  };
  return kClasses;
}

const std::vector<DispMember>& ReplonMembers() {
  static const std::vector<DispMember> kMembers = {REPLON_MEMBER_LIST(CK_MEMBER_ROW)};
  // Checked at compile time, so a wrongly numbered row stops the build.
  static_assert(clientkit::DispidsCountFromOne({REPLON_MEMBER_LIST(CK_MEMBER_ID)}));
  return kMembers;
}

const std::vector<EventMember>& ReplonEvents() {
  static const std::vector<EventMember> kEvents = {REPLON_EVENT_LIST(CK_EVENT_ROW)};
  static_assert(clientkit::DispidsCountFromOne({REPLON_EVENT_LIST(CK_EVENT_ID)}));
  return kEvents;
}

std::unique_ptr<IScriptControl> CreateReplonControl(const std::string& progId, std::string& error) {
  // The control must stay the first class in the table. This test precedes InitInstance, so a
  // refused name does not start the application.
  if (progId != ReplonClasses()[0].progId) {
    error = "the module makes no control \"" + progId + "\"";
    return nullptr;
  }
  ReplonApp().InitInstance();
  // Slots of deleted controls count too, because the list never shrinks here.
  if (ReplonApp().Controls().size() >= static_cast<size_t>(kMaxInstances)) {
    error = "no instance left: a process makes at most " + std::to_string(kMaxInstances) + " controls";
    return nullptr;
  }
  return std::make_unique<CReplonCtrl>();
}

}  // namespace replon
