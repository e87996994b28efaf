#include "cgi/CgiMain.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/Base64Utils.h"
#include "base/Globals.h"
#include "base/IniFile.h"
#include "base/QvClock.h"
#include "base/utils_text.h"
#include "cgi/CgiCommands.h"
#include "cgi/CgiPosLogin.h"
#include "cgi/CgiReply.h"
#include "cgi/CgiText.h"
#include "core/UserList.h"

namespace {

constexpr CGI_ACCESS kRead = CGI_ACCESS_ACCOUNT;
constexpr CGI_ACCESS kAdmin = CGI_ACCESS_ADMIN;
constexpr CGI_ACCESS kPos = CGI_ACCESS_POS;

}  // namespace

// Every command that changes a setting, a camera, an account or a recording,
// or makes the recorder reach out to a device (a camera probe, a search, a
// test mail or upload, the router), is the administrator's.
const CgiCommand DispatchMappings[] = {
    {"modify", cgi_ipcam_modify, kRead},
    {"update_new", cgi_ipcam_update_new, kAdmin},
    {"autodetect", cgi_ipcam_autodetect, kAdmin},
    {"status", cgi_ipcam_status, kRead},
    {"status_update", cgi_ipcam_status_update, kAdmin},
    {"search_camera", cgi_ipcam_search, kAdmin},
    {"email_update", cgi_email_update, kAdmin},
    {"email_xml", cgi_email_xml, kRead},
    {"event", cgi_ipcam_event, kRead},
    {"event_update", cgi_ipcam_event_update, kAdmin},
    {"liveserver_update", cgi_ipcam_liveserver_update, kAdmin},
    {"liveserver_xml", cgi_ipcam_liveserver_xml, kRead},
    {"cmsserver_update", cgi_ipcam_cmsserver_update, kAdmin},
    {"cmsserver_xml", cgi_ipcam_cmsserver_xml, kRead},
    {"rec_setting", cgi_ipcam_rec, kRead},
    {"schedule", cgi_ipcam_schedule, kRead},
    {"schedule_update", cgi_ipcam_schedule_update, kAdmin},
    {"videoparam", cgi_ipcam_videoparam, kAdmin},
    {"videoparam_update", cgi_ipcam_videoparam_update, kAdmin},
    {"cpumem", cgi_ipcam_cpumem, kRead},
    {"recordingmode_xml", cgi_ipcam_recordingmode_xml, kRead},
    {"recordingmode_update", cgi_ipcam_recordingmode_update, kAdmin},
    {"lens_setting_update", cgi_ipcam_lens_setting_update, kAdmin},
    {"lens_setting", cgi_ipcam_lens_setting, kRead},
    {"port_check", cgi_port_check, kRead},
    {"logquery", logquery, kRead},
    {"ptzsetting", cgi_ipcam_ptzsetting, kAdmin},
    {"smtptest", cgi_smtptest, kAdmin},
    {"hardwarelogquery", cgi_query_hardwarelog, kRead},
    {"logme", cgi_do_log_login, kRead},
    {"pos_query_setting", cgi_pos_query_setting, kRead},
    {"pos_commit_setting", cgi_pos_commit_setting, kPos},
    {"pos_upload_setting", cgi_pos_upload_setting, kPos},
    {"pos_download_setting", cgi_pos_download_setting, kPos},
    {"autoarchive", cgi_autoarchive, kRead},
    {"archiveserver", cgi_archiveserver, kRead},
    {"autoarchive_update", cgi_autoarchive_update, kAdmin},
    {"archiveservertest", cgi_archive_server_test, kAdmin},
    {"ddnssetting", cgi_ddns, kAdmin},
    {"upnp_igd", cgi_upnpc_igd, kAdmin},
    {"substreaming_setting", cgi_ipcam_substreaming, kRead},
    {"substreaming_update", cgi_ipcam_substreaming_update, kAdmin},
    {"motion_restriction", cgi_ipcam_motion_restriction, kRead},
    {"recordingmode_schedule_update", cgi_ipcam_recordingmode_schedule_update, kAdmin},
    {"privi_update", cgi_ipcam_users_access_update, kAdmin},
    {"queryaccess", cgi_ipcam_users_access_query, kRead},
    {"wizard_1", cgi_wizard_1, kRead},
    {"wizard_2", cgi_ipcam_search, kAdmin},
    {"start_always", cgi_start_always_recording, kAdmin},
    {"manual_recording", cgi_manual_recording, kRead},
    {"manual_recording_update", cgi_manual_recording_update, kAdmin},
    {"emap", cgi_emap, kAdmin},
    {"iobox_setting", cgi_iobox_settings, kRead},
    {"iobox_setting_update", cgi_iobox_settings_update, kAdmin},
    {"iopin_setting", cgi_iopin_settings, kRead},
    {"iopin_setting_update", cgi_iopin_settings_update, kAdmin},
    {"testcgi", cgi_test, kRead},
};
const int DispatchMappingsCount = sizeof(DispatchMappings) / sizeof(DispatchMappings[0]);
static_assert(sizeof(DispatchMappings) / sizeof(DispatchMappings[0]) == 57, "the command table has 57 commands");

#ifdef VIGIL_TEST_HOOKS
// Test builds shorten the camera families' waits and bounds by the divisor
// in VIGIL_TEST_CAM_TIMING_DIVISOR, so that a silent camera fails within a
// test's patience.
static void InstallCamTimingFromEnv() {
  const char* text = getenv("VIGIL_TEST_CAM_TIMING_DIVISOR");
  const int divisor = text ? atoi(text) : 0;
  if (divisor <= 1) return;
  static CamTimings shortened = CamTiming();
  static_assert(sizeof(CamTimings) % sizeof(DWORD) == 0, "the timing table holds DWORDs only");
  DWORD* field = reinterpret_cast<DWORD*>(&shortened);
  for (size_t i = 0; i < sizeof(CamTimings) / sizeof(DWORD); ++i) {
    field[i] = field[i] / static_cast<DWORD>(divisor) > 0 ? field[i] / static_cast<DWORD>(divisor) : 1;
  }
  static CCamTimingOverride use(shortened);
}
#endif

bool ltstr::operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }

#ifdef VIGIL_TEST_HOOKS
// Test builds reach the handlers that the table leaves out.
static const CgiCommand kTestOnlyMappings[] = {
    {"engmode", cgi_zylo_debug, kAdmin},
    {"getallfilenames", cgi_getallfilenames, kRead},
    {"users_access", cgi_ipcam_users_access, kRead},
    {"upnp_xml", cgi_ipcam_upnp_xml, kAdmin},
};
#endif

const CgiDispatchMap& Dispatch() {
  static const CgiDispatchMap map = [] {
    CgiDispatchMap m;
    for (const CgiCommand& c : DispatchMappings) m.emplace(c.name, &c);
#ifdef VIGIL_TEST_HOOKS
    for (const CgiCommand& c : kTestOnlyMappings) m.emplace(c.name, &c);
#endif
    return m;
  }();
  return map;
}

namespace {

// A command that is not in the table still needs an account to be told so.
CGI_ACCESS AccessOf(const char* command) {
  auto it = Dispatch().find(command);
  return it == Dispatch().end() ? CGI_ACCESS_ACCOUNT : it->second->access;
}

void Refuse() {
  printf("Status: 401\r\n");
  CgiErrorPage("Your session has been timeout!");
}

}  // namespace

bool CheckAccess(CGI_ACCESS access, bool startedByWebServer) {
  if (!startedByWebServer) return true;
  const char* user = getenv("REMOTE_USER");
  if (user == nullptr || !IsApplianceAccount(user)) return false;
  return access != CGI_ACCESS_ADMIN || strcmp(user, "admin") == 0;
}

namespace {

// The user and password of the body's "Authorization" (Base64 of
// "user:password"); false when there is none or it does not decode so.
bool DecodePosAuthorization(std::string& user, std::string& password) {
  const char* text = getbodyval("Authorization");
  if (text == nullptr) return false;
  // The POS control sends the Base64 text unescaped, so its '+' arrives as a
  // blank; a blank is never Base64.
  std::string token = text;
  for (char& c : token) {
    if (c == ' ') c = '+';
  }
  CBase64Utils base64;
  int size = static_cast<int>(token.size());
  char* decoded = base64.Decode(&token[0], &size);
  if (decoded == nullptr) return false;
  char* colon = strchr(decoded, ':');
  const bool ok = base64.ErrorCode == 0 && colon != nullptr && colon[1] != '\0';
  if (ok) {
    user.assign(decoded, static_cast<size_t>(colon - decoded));
    password.assign(colon + 1);
  }
  explicit_bzero(decoded, static_cast<size_t>(size));
  free(decoded);
  return ok;
}

}  // namespace

std::string PosAuthorizationUser() {
  std::string user, password;
  const bool ok = DecodePosAuthorization(user, password);
  explicit_bzero(&password[0], password.size());
  return ok ? user : std::string();
}

bool CheckPosAuthorization() {
  std::string user, password;
  if (!DecodePosAuthorization(user, password)) return false;
  bool granted = false;
  if (CheckUserPW(user.c_str(), password.c_str())) {
    CUserList users;
    CUserAccount account;
    users.LoadSetting("access");
    if (!users.GetUserAccount(user.c_str(), &account)) account.m_szName = user.c_str();
    granted = account.HasPrivilege(CUserAccount::PRIVILEGEOLD_POS_SETTING);
  }
  explicit_bzero(&password[0], password.size());
  return granted;
}

bool UpdatePHPSession(const char*, void*) { return false; }

int cgi_test() {
  CgiHeaderLines("text/plain");
  printf("NUM_OF_IPCAM: %d\n", NUM_OF_IPCAM.load());
  return 0;
}

int cgi_main(int argc, char** argv) {
#ifdef VIGIL_TEST_HOOKS
  QvInstallOffsetClockFromEnv();
  InstallCamTimingFromEnv();
#endif
  // Taken before a command line's query string sets REQUEST_METHOD below.
  const bool startedByWebServer = getenv("GATEWAY_INTERFACE") != nullptr || getenv("REQUEST_METHOD") != nullptr;
  setenv("LANG", "en_US.utf8", 1);
  setlocale(LC_CTYPE, "");
  CIniFile::SetLockWaitMs(kCgiLockWaitMs);

  const char* command = nullptr;
  if (argc >= 2) {
    command = argv[1];
    if (argc >= 3) {
      setenv("REQUEST_METHOD", "GET", 1);
      setenv("QUERY_STRING", argv[2], 1);
    }
  } else {
    command = getval("cmd");
  }
  if (command == nullptr) {
    CgiErrorPage("You should specify action!");
    return 0;
  }

  const CGI_ACCESS access = AccessOf(command);
  const bool granted = access == CGI_ACCESS_POS ? CgiPosLoginChecked(PosAuthorizationUser(), CheckPosAuthorization)
                                                : CheckAccess(access, startedByWebServer);
  if (!granted) {
    Refuse();
    return 0;
  }
  if (access != CGI_ACCESS_POS) {
    time_t now = time(nullptr);
    UpdatePHPSession("activeTime", &now);
  }

  auto it = Dispatch().find(command);
  if (it == Dispatch().end()) {
    CgiErrorPage("Your action is not correct!");
    return 0;
  }
  return it->second->func();
}
