#include "Vistel/control/Dispatch.h"

namespace vistel {

const std::vector<DispMember>& WebPosSettingMembers() {
  using K = MemberKind;
  static const std::vector<DispMember> kMembers = {
      {1, "Port", K::kProperty, "", 'L'},          {2, "UserName", K::kProperty, "", 'S'},
      {3, "Password", K::kProperty, "", 'S'},      {4, "Language", K::kProperty, "", 'S'},
      {5, "LoadPosSettingPage", K::kMethod, "", 0}, {6, "LeavePage", K::kMethod, "", 0},
  };
  return kMembers;
}

const std::vector<EventMember>& WebPosSettingEvents() {
  static const std::vector<EventMember> kEvents = {{1, "ReloadPage", ""}};
  return kEvents;
}

}  // namespace vistel
