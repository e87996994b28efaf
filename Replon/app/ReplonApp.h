// CReplonApp: what every playback control of the process shares: the
// language of the user interface, two fonts, the skin images and the
// small-icon list, the server list with the current server, the current
// server's cameras and POS devices, the intelligent-search event types,
// the control instances, the monitors, and the login time-out the server
// reported.
//
// Threads: the host's UI thread only; nothing is locked.
#pragma once

#include <QFont>
#include <QImage>
#include <functional>
#include <string>
#include <vector>

#include "Replon/app/CameraList.h"
#include "Replon/net/RemoteDayLogs.h"
#include "Replon/recorddb/QvDb.h"
#include "base/Types.h"
#include "clientkit/net/PosSetting.h"
#include "clientkit/res/QvImageMgr.h"

namespace replon {

class CReplonCtrl;

struct MonitorRect {
  int left, top, right, bottom;
};

// One camera of the current server, from the login reply.
using AppCamera = CameraRecord;

struct EventTypeInfo {
  int id;
  std::string name;
  std::string description;
};

// The local machine's entry never logs in: its type stays "another server
// without privileges".
constexpr int kLocalServerType = -1;

class CReplonApp {
 public:
  static constexpr int kSkinImageCount = 23;
  static constexpr int kImageListId = 194;

  CReplonApp();
  ~CReplonApp();
  CReplonApp(const CReplonApp&) = delete;
  CReplonApp& operator=(const CReplonApp&) = delete;

  // The start-up with the folder of the module's file (the library's own
  // folder when empty). Runs once; later calls return true at once.
  bool InitInstance(const std::string& moduleFolder = std::string());
  // Drops the instance list and every server entry (their slots stay,
  // emptied) and the image list.
  int ExitInstance();
  bool IsInitialised() const { return m_bInitialised; }

  // The stored language: Chinese ids whole; the primary language of the
  // listed ones; 41 (and the layout right to left); 9 for the rest. 0
  // stands for the system's default language.
  void SetLanguage(int languageId);
  int GetLanguage() const { return m_nLanguage; }
  std::string GetLanguageCode() const { return m_strLanguageCode; }
  // The system's volume controller is not there: the viewer uses the mixer.
  static BOOL IsVistaOrLater() { return FALSE; }

  // The product's data folder + the resource folder name, made when
  // missing; 1.
  static int CreateResourceFolder(char* buffer, size_t size);
  const char* GetImagePathById(long id) const;
  const std::string& ImageFolder() const { return m_strImageFolder; }
  const std::vector<QImage>& ImageList() const { return m_imageList; }
  clientkit::CQvImageMgr& ImageMgr() { return m_imageMgr; }
  const QFont& NormalFont() const { return m_fontNormal; }
  const QFont& SmallFont() const { return m_fontSmall; }

  // ---- servers
  int GetServerCount() const { return static_cast<int>(m_servers.size()); }
  // The entry at the current index (null when the index names none).
  ServerEntry* GetCurrentServer() const { return GetServer(m_nCurrentServer); }
  ServerEntry* GetServer(int index) const;
  int GetCurrentServerIndex() const { return m_nCurrentServer; }
  void SetCurrentServerIndex(int index) { m_nCurrentServer = index; }
  // Appends an entry (owned from now on); returns its index.
  int AddServer(ServerEntry* entry);
  void SetLoggedIn(int flag);
  void SetCurrentServerUser(const std::string& user);
  void SetCurrentServerSession(DWORD session);
  void SetCurrentServerPrivileges(DWORD low, DWORD high);
  void SetCurrentServerType(int type);
  void SetCurrentServerEventLog(int marker);
  // Drops the current entry's day logs; with a source, makes them anew.
  void SetCurrentServerDayLogs(bool remake);
  // Index 0 current, and one more entry for the local machine.
  void ResetServerList();

  // ---- cameras, event types, login time-out, POS
  std::vector<AppCamera>& Cameras() { return m_cameras; }
  int GetCameraChannel(int index) const;
  void SetCameraName(int index, const std::string& name);
  void SetCameraId(int index, DWORD id);
  EventTypeInfo GetEventType(int id) const;
  void SetLoginTimeout(const std::string& text);
  int GetLoginTimeout(int& minutes) const;
  std::vector<clientkit::EPOS_Setting>& PosSettings() { return m_posSettings; }
  BOOL QueryPosSettings();

  // ---- the local machine as a source
  BOOL CheckLocalRecordFolder(const std::string& folder);
  // Replaces the record database's check of a local folder (tests).
  void SetLocalFolderCheck(std::function<BOOL(const std::string&)> check) { m_localCheck = std::move(check); }
  int m_bLocalRecord = 0;
  // The local record index every engine is handed (nothing fills it).
  CQvDb& RecordDb() { return m_RecordDb; }

  // ---- instances and monitors
  std::vector<CReplonCtrl*>& Controls() { return m_controls; }
  const std::vector<MonitorRect>& Monitors() const { return m_monitors; }
  int DisplayDevice() const { return m_nDisplayDevice; }
  // The monitors InitInstance finds (default: the application's screens).
  static void SetMonitorSource(std::function<std::vector<MonitorRect>()> source);

  static std::string OwnModuleFolder();

 private:
  bool m_bInitialised = false;
  int m_nLanguage = 9;
  std::string m_strLanguageCode;
  std::vector<QImage> m_imageList;
  QFont m_fontNormal;
  QFont m_fontSmall;
  std::string m_strImageFolder;
  std::vector<ServerEntry*> m_servers;
  int m_nCurrentServer = 0;
  std::vector<MonitorRect> m_monitors;
  int m_nMonitorsFound = 0;  // since the object was made: never reset
  int m_nDisplayDevice = 0;
  std::vector<clientkit::EPOS_Setting> m_posSettings;
  std::vector<CReplonCtrl*> m_controls;
  std::vector<AppCamera> m_cameras;
  CQvDb m_RecordDb;
  clientkit::CQvImageMgr m_imageMgr;
  std::vector<EventTypeInfo> m_eventTypes;
  int m_bLoginTimeout = 0;
  int m_nLoginTimeout = 0;
  std::function<BOOL(const std::string&)> m_localCheck;
};

// The module's application object.
CReplonApp& ReplonApp();

}  // namespace replon
