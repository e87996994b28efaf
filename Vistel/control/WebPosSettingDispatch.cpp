/*
 * Expands the member and event lists into tables built on first use and shared by later callers,
 * while the static_asserts check at compile time that the ids count from one.
 */
#include "Vistel/control/Dispatch.h"

namespace vistel {

const std::vector<DispMember>& WebPosSettingMembers() {
  static const std::vector<DispMember> kMembers = {WEBPOSSETTING_MEMBER_LIST(CK_MEMBER_ROW)};
  static_assert(clientkit::DispidsCountFromOne({WEBPOSSETTING_MEMBER_LIST(CK_MEMBER_ID)}));
  return kMembers;
}

const std::vector<EventMember>& WebPosSettingEvents() {
  static const std::vector<EventMember> kEvents = {WEBPOSSETTING_EVENT_LIST(CK_EVENT_ROW)};
  static_assert(clientkit::DispidsCountFromOne({WEBPOSSETTING_EVENT_LIST(CK_EVENT_ID)}));
  return kEvents;
}

}  // namespace vistel
