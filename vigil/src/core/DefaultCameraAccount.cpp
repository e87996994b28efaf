#include "core/DefaultCameraAccount.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/IniFile.h"
#include "base/QvAssert.h"
#include "base/utils.h"

namespace {

struct DefaultAccount {
  LITE_MANUFACTURER family;
  LITE_BRAND brand;  // LITE_BRAND_NONE: any brand
  const char* userName;
  const char* password;
};

const DefaultAccount kBuiltIn[] = {
    {LITE_MANUFACTORER_ORVEL, LITE_BRAND_NONE, "admin", ""},
    {LITE_MANUFACTORER_ORVEL2, LITE_BRAND_NONE, "admin", ""},
    {LITE_MANUFACTORER_VIVOTEK, LITE_BRAND_VIVOTEK, "root", ""},
    {LITE_MANUFACTORER_VIVOTEK, LITE_BRAND_LEVELONE, "root", ""},
    {LITE_MANUFACTORER_VIVOTEK, LITE_BRAND_TOLMO, "admin", ""},
    {LITE_MANUFACTORER_VIVOTEK, LITE_BRAND_TOSHIBA, "root", "wepa"},
};

bool Fits(const std::string& value, size_t size) { return value.size() < size; }

// The configured account of one section; false when the section gives no
// usable user name.
bool FromSettings(CIniFile& ini, const char* section, std::string* user, std::string* pass) {
  if (!ini.RecordExists("UserName", section)) return false;
  std::string u = ini.GetValue("UserName", section);
  std::string p = ini.GetValue("Password", section);
  if (u.empty() || !Fits(u, LITE_USER_SIZE) || !Fits(p, LITE_PASSWORD_SIZE)) {
    QV_ASSERT_FAILF("unusable default camera account in section %s", section);
    return false;
  }
  *user = u;
  *pass = p;
  return true;
}

bool Configured(LITE_MANUFACTURER family, LITE_BRAND brand, std::string* user, std::string* pass) {
  char* path = GetIniLocation("cameraaccount.ini", INI_PERM_RO);
  if (path == nullptr) return false;
  CIniFile ini(path, INI_MODE_RO);
  free(path);
  if (!ini.IsOpened()) return false;
  char section[64];
  if (brand != LITE_BRAND_NONE) {
    snprintf(section, sizeof(section), "Manufacturer%d-Brand%d", static_cast<int>(family), static_cast<int>(brand));
    if (FromSettings(ini, section, user, pass)) return true;
  }
  snprintf(section, sizeof(section), "Manufacturer%d", static_cast<int>(family));
  return FromSettings(ini, section, user, pass);
}

}  // namespace

BOOL GetDefaultCameraAccount(LITE_MANUFACTURER family, LITE_BRAND brand, char* userName, char* password) {
  if (userName == nullptr || password == nullptr) return FALSE;
  std::string user, pass;
  bool found = Configured(family, brand, &user, &pass);
  for (size_t i = 0; !found && i < sizeof(kBuiltIn) / sizeof(kBuiltIn[0]); ++i) {
    const DefaultAccount& a = kBuiltIn[i];
    if (a.family == family && (a.brand == LITE_BRAND_NONE || a.brand == brand)) {
      user = a.userName;
      pass = a.password;
      found = true;
    }
  }
  if (!found) return FALSE;
  memcpy(userName, user.c_str(), user.size() + 1);
  memcpy(password, pass.c_str(), pass.size() + 1);
  return TRUE;
}
