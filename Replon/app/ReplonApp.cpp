#include "Replon/app/ReplonApp.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Replon/app/FileUtil.h"
#include "Replon/recorddb/LocalFolderCheck.h"
#include "clientkit/platform/UserFolders.h"
#include "clientkit/res/QvConfig.h"
#include "clientkit/res/QvTrans.h"
#include "clientkit/res/ResourcePackages.h"

namespace replon {

namespace ck = clientkit;

namespace {

ck::QvResourceRow g_skinImages[CReplonApp::kSkinImageCount] = {
    {"", "backup.avi", 181},
    {"", "export.avi", 185},
    {"", "search.avi", 184},
    {"", "not_available.bmp", 160},
    {"", "not_record.bmp", 151},
    {"", "OsdText.bmp", 198},
    {"", "radio_of.bmp", 197},
    {"", "radio_on.bmp", 196},
    {"", "hottoolb.bmp", 213},
    {"", "check.bmp", 130},
    {"", "checkno.bmp", 131},
    {"", "fileh.bmp", 147},
    {"", "file.bmp", 148},
    {"", "file16.bmp", 233},
    {"", "image_list.bmp", 194},
    {"", "login.bmp", 193},
    {"", "noh.bmp", 143},
    {"", "no.bmp", 146},
    {"", "ok.bmp", 144},
    {"", "okh.bmp", 145},
    {"", "server.bmp", 202},
    {"", "ReplonCtl.bmp", 1},
    {"", "hottoolb_disable.bmp", 6},
};

std::function<std::vector<MonitorRect>()>& MonitorSource() {
  static std::function<std::vector<MonitorRect>()> source;
  return source;
}

std::vector<MonitorRect> ApplicationScreens() {
  std::vector<MonitorRect> out;
  if (QGuiApplication::instance() == nullptr) return out;
  for (QScreen* s : QGuiApplication::screens()) {
    const QRect r = s->geometry();
    out.push_back({r.left(), r.top(), r.right() + 1, r.bottom() + 1});
  }
  return out;
}

}  // namespace

CReplonApp& ReplonApp() {
  static CReplonApp app;
  return app;
}

CReplonApp::CReplonApp()
    : m_eventTypes{{0, "General Motion", "Detection of any movement"},
                   {1, "Foreign Object", "Detect foreign object in defined area(s)"},
                   {2, "Missing Object", "Missing/being moved of defined object(s)"},
                   {3, "Focus Lost", "Camera focus lost detector"},
                   {4, "Camera Occlusion", "Camera blocked or damaged"}} {}

CReplonApp::~CReplonApp() { ExitInstance(); }

void CReplonApp::SetMonitorSource(std::function<std::vector<MonitorRect>()> source) {
  MonitorSource() = std::move(source);
}

std::string CReplonApp::OwnModuleFolder() {
  return ck::ModuleFolderOf(reinterpret_cast<const void*>(&CReplonApp::OwnModuleFolder));
}

int CReplonApp::CreateResourceFolder(char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return 1;
  char data[300] = {};
  ck::GetAppDataFolder(data);
  ck::MakeFolders(data, 0700);
  std::snprintf(buffer, size, "%s%s", data, ck::QvConfig().GetResourceFolderName());
  return 1;
}

bool CReplonApp::InitInstance(const std::string& moduleFolder) {
  if (m_bInitialised) return true;
  m_bInitialised = true;
  const std::string folder = moduleFolder.empty() ? OwnModuleFolder() : moduleFolder;
  if (ck::QvConfig().SetConfigPath(folder)) ck::QvConfig().Reload();
  char resources[512] = {};
  CreateResourceFolder(resources, sizeof resources);
  ck::UnpackResourcePackages(folder, resources);
  m_strImageFolder = std::string(resources) + "/images/Playback/";
  m_imageMgr.Initialize(g_skinImages, kSkinImageCount, m_strImageFolder);
  m_imageList.clear();
  // A missing strip leaves the list empty, without a message.
  if (const char* path = GetImagePathById(kImageListId))
    m_imageList = ck::SplitImageStrip(QImage(QString::fromLocal8Bit(path)), 16, 15);
  m_nLanguage = 9;
  m_bLocalRecord = 0;
  m_fontNormal = QFont(QStringLiteral("Tahoma"), 10);
  m_fontSmall = QFont(QStringLiteral("Arial"), 9);
  m_monitors.clear();
  for (const MonitorRect& r : MonitorSource() ? MonitorSource()() : ApplicationScreens()) {
    if (m_nMonitorsFound < 2) m_monitors.push_back(r);
    ++m_nMonitorsFound;
  }
  m_nDisplayDevice = 0;
  ResetServerList();
  m_posSettings.clear();
  return true;
}

int CReplonApp::ExitInstance() {
  m_controls.clear();
  for (ServerEntry*& entry : m_servers) {
    if (entry != nullptr) entry->DropRemoteDayLogs();
    delete entry;
    entry = nullptr;
  }
  m_imageList.clear();
  m_bInitialised = false;
  return 0;
}

void CReplonApp::SetLanguage(int languageId) {
  if (languageId == 0) {
    UINT def = 9;
    ck::CQvTrans::GetDefaultLanguage(&def);
    languageId = static_cast<int>(def);
  }
  const int primary = languageId & 0x3FF;
  switch (primary) {
    case 4: m_nLanguage = languageId; break;
    case 5:
    case 6:
    case 7:
    case 10:
    case 11:
    case 12:
    case 14:
    case 16:
    case 18:
    case 22:
    case 25:
    case 26:
    case 30:
    case 31: m_nLanguage = primary; break;
    case 41:
      m_nLanguage = 41;
      if (QCoreApplication::instance() != nullptr) QApplication::setLayoutDirection(Qt::RightToLeft);
      break;
    default: m_nLanguage = 9; break;
  }
}

const char* CReplonApp::GetImagePathById(long id) const {
  for (const ck::QvResourceRow& row : g_skinImages)
    if (row.id == id) return row.path;
  return nullptr;
}

ServerEntry* CReplonApp::GetServer(int index) const {
  if (index < 0 || index >= GetServerCount()) return nullptr;
  return m_servers[static_cast<size_t>(index)];
}

int CReplonApp::AddServer(ServerEntry* entry) {
  m_servers.push_back(entry);
  return GetServerCount() - 1;
}

// The setters need a current entry; without one they change nothing.
void CReplonApp::SetLoggedIn(int flag) {
  if (ServerEntry* e = GetCurrentServer()) e->loggedIn = flag;
}

void CReplonApp::SetCurrentServerUser(const std::string& user) {
  if (ServerEntry* e = GetCurrentServer()) e->user = user;
}

void CReplonApp::SetCurrentServerSession(DWORD session) {
  if (ServerEntry* e = GetCurrentServer()) e->sessionNo = session;
}

void CReplonApp::SetCurrentServerPrivileges(DWORD low, DWORD high) {
  if (ServerEntry* e = GetCurrentServer())
    e->privilege = (static_cast<unsigned long long>(high) << 32) | static_cast<unsigned long long>(low);
}

void CReplonApp::SetCurrentServerType(int type) {
  if (ServerEntry* e = GetCurrentServer()) e->serverKind = type;
}

void CReplonApp::SetCurrentServerEventLog(int marker) {
  if (ServerEntry* e = GetCurrentServer()) e->lastValue = marker;
}

void CReplonApp::SetCurrentServerDayLogs(bool remake) {
  ServerEntry* e = GetCurrentServer();
  if (e == nullptr) return;
  e->DropRemoteDayLogs();
  if (remake) e->GetRemoteDayLogs();
}

void CReplonApp::ResetServerList() {
  m_nCurrentServer = 0;
  auto* local = new ServerEntry;
  local->name = "localhost";
  local->address = "localhost";
  local->remotePlayback = 0;
  local->serverKind = kLocalServerType;
  m_servers.push_back(local);
}

int CReplonApp::GetCameraChannel(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_cameras.size()) return 0;
  return m_cameras[static_cast<size_t>(index)].channel;
}

void CReplonApp::SetCameraName(int index, const std::string& name) {
  if (index >= 0 && static_cast<size_t>(index) < m_cameras.size()) m_cameras[static_cast<size_t>(index)].name = name;
}

void CReplonApp::SetCameraId(int index, DWORD id) {
  if (index >= 0 && static_cast<size_t>(index) < m_cameras.size())
    m_cameras[static_cast<size_t>(index)].cameraId = static_cast<int>(id);
}

EventTypeInfo CReplonApp::GetEventType(int id) const {
  for (const EventTypeInfo& t : m_eventTypes)
    if (t.id == id) return t;
  return {5, "", ""};
}

void CReplonApp::SetLoginTimeout(const std::string& text) {
  if (text == "N/A") {
    m_bLoginTimeout = 0;
    m_nLoginTimeout = 0;
    return;
  }
  m_bLoginTimeout = 1;
  m_nLoginTimeout = std::atoi(text.c_str());
}

int CReplonApp::GetLoginTimeout(int& minutes) const {
  minutes = m_nLoginTimeout;
  return m_bLoginTimeout;
}

BOOL CReplonApp::QueryPosSettings() {
  m_posSettings.clear();
  ServerEntry* e = GetCurrentServer();
  if (e == nullptr) return FALSE;
  CQVPPClient client;
  client.SetPort(static_cast<int>(e->port));
  client.SetTimings(e->timings);
  return client.QueryPosSetting("QVPP://" + e->address, e->sessionNo, m_posSettings) ? TRUE : FALSE;
}

BOOL CReplonApp::CheckLocalRecordFolder(const std::string& folder) {
  if (m_localCheck) return m_localCheck(folder);
  auto readsBackupLog = [](const std::string& f) {
    BackupLogInfo info;
    return ReadBackupInfo(f, &info) == TRUE;
  };
  return replon::CheckLocalRecordFolder(folder, readsBackupLog, "Replon");
}

}  // namespace replon
