#include "Vistel/control/Dispatch.h"

namespace vistel {

const std::vector<DispMember>& WebPosSettingMembers() {
  namespace D = WebPosSettingDispid;
  using K = MemberKind;
  static const std::vector<DispMember> kMembers = {
      {D::Port, "Port", K::kProperty, "", 'L'},
      {D::UserName, "UserName", K::kProperty, "", 'S'},
      {D::Password, "Password", K::kProperty, "", 'S'},
      {D::Language, "Language", K::kProperty, "", 'S'},
      {D::LoadPosSettingPage, "LoadPosSettingPage", K::kMethod, "", 0},
      {D::LeavePage, "LeavePage", K::kMethod, "", 0},
  };
  return kMembers;
}

const std::vector<EventMember>& WebPosSettingEvents() {
  namespace E = WebPosSettingEventDispid;
  static const std::vector<EventMember> kEvents = {
      {E::ReloadPage, "ReloadPage", ""},
  };
  return kEvents;
}

}  // namespace vistel
