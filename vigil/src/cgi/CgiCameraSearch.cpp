// "search_camera" and "wizard_2": the search for cameras on the local
// network. The first request forks a background search of about 20 s that
// writes each camera it identifies as one line of
// "/var/run/upnp/upnp.<session>" and answers at once with the session number
// and the configured cameras; the page then polls with "upnp_session" for
// the lines written so far.
// cgi_ipcam_upnp_xml is the older form of the same command.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "IPCamSearch/CameraIdentify.h"
#include "IPCamSearch/UPnPDeviceFinder.h"
#include "base/Globals.h"
#include "base/IniFile.h"
#include "base/NoFollowDir_linux.h"
#include "base/PathConst.h"
#include "base/QvAssert.h"
#include "base/RunProgram_linux.h"
#include "base/SafeFile_linux.h"
#include "base/utils_files.h"
#include "base/utils_text.h"
#include "cgi/CgiCommands.h"
#include "cgi/CgiParams.h"
#include "cgi/CgiReply.h"
#include "cgi/CgiText.h"
#include "core/IPCamConstLite.h"

namespace {

// Under the run folder, which only the recorder's account writes: a folder
// of this name in the world-writable "/tmp" could be made first by anyone.
constexpr const char* kResultFolder = "/var/run/upnp";
constexpr DWORD kQuietStopMs = 20000;

struct SearchTiming {
  int rounds;
  DWORD sleepMs = 2000;
};

// Test builds may shorten the search and the finder's waits.
SearchTiming Timing(int rounds) {
  SearchTiming t{rounds};
#ifdef VIGIL_TEST_HOOKS
  if (const char* v = getenv("VIGIL_TEST_SEARCH_ROUNDS")) t.rounds = atoi(v);
  if (const char* v = getenv("VIGIL_TEST_SEARCH_SLEEP_MS")) t.sleepMs = static_cast<DWORD>(atoi(v));
  if (const char* v = getenv("VIGIL_TEST_FINDER_WAIT_MS")) FinderTiming().waitMs = atoi(v);
  if (const char* v = getenv("VIGIL_TEST_FINDER_REPEAT_MS")) FinderTiming().repeatMs = atoi(v);
#endif
  return t;
}

void TextError() {
  CgiHeaderLines("text/plain; charset=utf-8");
  printf("Error");
}

std::string ResultName(const std::string& session) { return "upnp." + session; }

// The session's result file, made before the session is answered: the
// page's first poll may come before the search has run at all, and a poll
// of a missing file is refused. Null when the folder is not ours alone.
// Lines carry default camera accounts, and the page shows them as they
// stand: the folder is ours alone, or no search is run (one another account
// made beforehand is refused).
FILE* CreateResultFile(DWORD session) {
  CQvNoFollowDir folder;
  if (!folder.OpenOwn(QvRootPath(kResultFolder), 0700)) return nullptr;
  ClearUPnPTMPFiles(QvRootPath(kResultFolder).c_str(), nullptr);
  return folder.CreatePrivate(ResultName(std::to_string(session)).c_str());
}

// The background search into the session's file; ends the process.
[[noreturn]] void RunSearch(FILE* file, bool older) {
  const SearchTiming timing = Timing(older ? 20 : 10);
  SearchRecordState& state = older ? OlderSearchState() : CurrentSearchState();
  state.pSaveFile = file;
  LoadEneoManufacturerTexts();
  {
    CUPnPDeviceFinder finder;
    finder.RegisterCallback(older ? DataProcessOld : DataProcess, 0);
    if (!older) finder.RegisterCallbackExt(DataProcess2, 0);
    finder.StartAsyncFind();
    for (int i = 0; i < timing.rounds; ++i) {
      if (GetMsCount() - state.new_device_time.load() > kQuietStopMs) break;
      SleepMs(timing.sleepMs);
    }
    finder.CancelAsyncFind();
  }
  state.pSaveFile = nullptr;
  fclose(file);
  std::_Exit(0);
}

std::string Escaped(const std::string& text) {
  std::string buf = text;
  buf.resize(text.size() * 6 + 1);
  escapeXML(&buf[0], static_cast<int>(buf.size()));
  return buf.c_str();
}

void FirstAnswer(DWORD session) {
  std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<ROOT>\n";
  doc += "    <UPNPSESSION>" + std::to_string(session) + "</UPNPSESSION>\n";
  if (char* location = GetIniLocation("camera.ini", INI_PERM_RO)) {
    CIniFile ini(location, INI_MODE_RO);
    free(location);
    doc += "    <LITE>\n";
    doc += "        <MAX_IPCAM>" + std::to_string(NUM_OF_IPCAM.load()) + "</MAX_IPCAM>\n";
    for (int i = 0; i < NUM_OF_IPCAM.load(); ++i) {
      const std::string section = CgiCameraSection(i);
      const int brand = ini.GetIntValue("Brand", section, 0);
      std::string brandText;
      if (brand >= 1 && brand <= 41 && sm_brand_list[brand].enabled) brandText = sm_brand_list[brand].BrandName;
      doc += "        <IPCameraSetting>\n";
      doc += "            <ChannelIndex>" + std::to_string(i) + "</ChannelIndex>\n";
      doc += "            <CameraName>" + Escaped(ini.GetValue("CameraName", section)) + "</CameraName>\n";
      doc += "            <HostIP>" + Escaped(ini.GetValue("HostIP", section)) + "</HostIP>\n";
      doc += "            <Brand>" + Escaped(brandText) + "</Brand>\n";
      doc += "            <ModelName>" + Escaped(ini.GetValue("ModelName", section)) + "</ModelName>\n";
      doc += "        </IPCameraSetting>\n";
    }
    doc += "    </LITE>\n";
  }
  doc += "</ROOT>";
  printf("Content-Type: application/xml; charset=utf-8\r\n");
  printf("Expires: Thu, 19 Nov 1981 08:52:00 GMT\r\n");
  printf("Cache-Control: no-store, no-cache, must-revalidate, post-check=0, pre-check=0\r\n");
  printf("Pragma: no-cache\r\n");
  printf("Content-Length: %d\r\n\r\n", static_cast<int>(doc.size()));
  printf("%s\n", doc.c_str());
}

// A session number: 1 to 10 decimal digits (32 bits).
bool AllDigits(const char* text) {
  if (*text == '\0' || strlen(text) > 10) return false;
  for (const char* p = text; *p; ++p)
    if (!isdigit(static_cast<unsigned char>(*p))) return false;
  return true;
}

void Poll(const char* session) {
  CQvNoFollowDir folder;
  FILE* file = AllDigits(session) && folder.OpenOwn(QvRootPath(kResultFolder), 0700)
                   ? folder.OpenRead(ResultName(session).c_str())
                   : nullptr;
  if (file == nullptr) {
    QV_ASSERT_FAIL();
    TextError();
    return;
  }
  CgiHeaderLines("application/xml; charset=utf-8");
  printf("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<ROOT>\n");
  char* line = nullptr;
  size_t room = 0;
  ssize_t len;
  // A line without its line feed is still being written.
  while ((len = getline(&line, &room, file)) > 0 && line[len - 1] == '\n' && strstr(line, "</IPCamera>") != nullptr)
    fputs(line, stdout);
  free(line);
  fclose(file);
  printf("</ROOT>\n");
  fflush(stdout);
}

int Search(bool older) {
  QvSilenceStandardError();
  const char* session = getval("upnp_session");
  if (session != nullptr) {
    Poll(session);
    return 0;
  }
  const DWORD number = GetAbsMSCount();
  FILE* file = CreateResultFile(number);
  if (file == nullptr) {
    // The page still gets the configured cameras; its polls say "Error".
    QV_ASSERT_FAILF("cannot create the result file of search %lu", static_cast<unsigned long>(number));
    FirstAnswer(number);
    fflush(stdout);
    return 0;
  }
  const int pid = QvForkDetached();
  if (pid < 0) {
    QV_ASSERT_FAIL();
    fclose(file);
    TextError();
    return 0;
  }
  if (pid == 0) RunSearch(file, older);
  fclose(file);
  FirstAnswer(number);
  fflush(stdout);
  return 0;
}

}  // namespace

int cgi_ipcam_search() { return Search(false); }

int cgi_ipcam_upnp_xml() { return Search(true); }
