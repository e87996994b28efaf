#include "core/UserAccount.h"

#include <utility>

#include "base/Rc4.h"
#include "core/LoginScrambleKey.h"

namespace {

constexpr DWORD64 kAllBits = ~static_cast<DWORD64>(0);

}  // namespace

CUserAccount::CUserAccount()
    : m_eGroup(ACCOUNT_USER),
      m_bDisable(FALSE),
      m_dwPrivilege(0),
      m_llCameraPriv(kAllBits),
      m_llPlaybackPriv(kAllBits) {}

CUserAccount::~CUserAccount() = default;

BOOL CUserAccount::HasPrivilege(UserPrivilege pri) const {
  if (m_szName == "admin") return TRUE;
  DWORD64 mask = m_llCameraPriv;
  if (pri < 100) mask = m_dwPrivilege;
  else if (pri >= 200) mask = m_llPlaybackPriv;
  return HasPrivilege(mask, pri);
}

BOOL CUserAccount::HasPrivilege(DWORD64 privilege, UserPrivilege pri) {
  int bit = static_cast<int>(pri);
  if (bit >= 200) bit -= 200;
  else if (bit >= 100) bit -= 100;
  if (bit < 0 || bit >= 64) return FALSE;
  return (privilege >> bit) & 1 ? TRUE : FALSE;
}

DWORD64 CUserAccount::DefaultPrivilege(GroupType group) {
  switch (group) {
    case ACCOUNT_ADMIN: return kAllBits;
    case ACCOUNT_USER: return static_cast<DWORD64>(1) << PRIVILEGE_REMOTE_LIVE_VIEWER;
  }
  return 0;
}

void CUserAccount::DefaultPrivilege() {
  m_dwPrivilege = DefaultPrivilege(m_eGroup);
  m_llCameraPriv = kAllBits;
  m_llPlaybackPriv = kAllBits;
}

void CUserAccount::Crypt(char* inp, DWORD inplen, char* key, DWORD keylen) {
  if (inp == nullptr || inplen == 0) return;
  if (key == nullptr || keylen == 0) {
    const std::string& def = GetLoginScrambleKey();
    Rc4(reinterpret_cast<BYTE*>(inp), inplen, reinterpret_cast<const BYTE*>(def.data()),
        static_cast<DWORD>(def.size()));
    return;
  }
  Rc4(reinterpret_cast<BYTE*>(inp), inplen, reinterpret_cast<const BYTE*>(key), keylen);
}
