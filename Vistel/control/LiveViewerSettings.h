// CLiveViewerSettings: the viewer settings file of one live-view control
// instance, an XML document in the per-user data folder: one file per
// recorder host and QVSP port ("Vistel/<host>_<port>/VistelSettings.xml"),
// or one shared file for controls without a host
// ("LiveViewer/LiveViewerSettings_<company>.xml"). A host that cannot be
// one component of a path gets the shared file.
//
// Each save rebuilds one section in memory and writes the whole document
// (a temporary file renamed over the old one); each load reads one section.
// Numbers are unsigned decimal 32-bit patterns; a number element holding
// anything but digits fails its load. Saved passwords are always stored
// protected (clientkit/platform/SecretStore.h); a plain one still reads.
//
// The page-tree records (TreeItemInfo) carry their view in three display
// words: nDisplay1 the view's index in the view managers' lists, nDisplay2
// its shown flag, nDisplay3 the monitor it runs on.
//
// Thread-safe: every operation holds the object's lock for its whole run.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Vistel/joystick/JoystickTypes.h"
#include "Vistel/live/ViewMgr.h"
#include "Vistel/model/ModelTypes.h"
#include "base/Types.h"
#include "clientkit/platform/CriticalSection.h"
#include "clientkit/res/XmlUtil.h"

namespace vistel {

class CRemoteServer;

// The font and background of an overlay (on-screen display, POS text).
struct OverlayLook {
  std::string fontName = "Arial";
  int fontSize = 10;
  int autoFontSize = 1;
  DWORD fontColor = 0xFFFFFF;
  int bold = 0;
  int edge = 1;
  DWORD backColor = 0;
  int transparency = 50;
};

struct OsdSettings : OverlayLook {
  int enable = 1;
  int showCameraName = 1;
  int showDate = 1;
  int dateFormat = 0;
  int showTime = 1;
  int timeFormat = 0;
  int showBitrate = 0;
};

struct PosOverlaySettings : OverlayLook {
  int enable = 0;
};

struct NotificationSettings {
  int showRecordingStatus = 0;
  int showCameraEvent = 0;
  int showCountingResult = 0;
  int popupSystemEvent = 0;
  int popupEMapEvent = 1;
};

struct SoundSettings {
  int enabled = 0;
  int fileType = 0;
  std::string fileName;
};

// The controller's identity; its "{%08x-...}" text is the joystick
// library's InstanceGuidText / ParseInstanceGuid.
using JoystickGuid = JoystickInstanceGuid;

class CLiveViewerSettings {
 public:
  CLiveViewerSettings(const std::string& version, const std::string& host, int port);
  virtual ~CLiveViewerSettings();
  CLiveViewerSettings(const CLiveViewerSettings&) = delete;
  CLiveViewerSettings& operator=(const CLiveViewerSettings&) = delete;

  // The file of a host and port (its folder is made by the constructor).
  static std::string BuildSettingsPath(const std::string& host, int port);
  const std::string& Path() const { return m_path; }
  bool IsNewDocument() const { return m_bNewDocument; }

  bool SaveGeneral(int enableAudio, int syncVideo);
  bool LoadGeneral(int& enableAudio, int& syncVideo);
  bool SaveOSD(const OsdSettings& osd);
  bool LoadOSD(OsdSettings& osd);
  bool SavePOS(const PosOverlaySettings& pos);
  bool LoadPOS(PosOverlaySettings& pos);
  bool SaveNotification(const NotificationSettings& n);
  bool LoadNotification(NotificationSettings& n);
  bool SaveSound(const SoundSettings& s);
  bool LoadSound(SoundSettings& s);
  bool SaveMonitorDisplay(const std::vector<CViewMgr*>& viewMgrs);
  bool LoadMonitorDisplay(const std::vector<CViewMgr*>& viewMgrs);
  bool SaveRemoteServers(int nextServerId, const std::vector<CRemoteServer*>& servers,
                         const std::vector<TreeItemInfo*>& items, const std::vector<CViewMgr*>& viewMgrs);
  // servers and items must be empty, viewMgrs not; the caller owns what
  // is added. On failure nothing is added and no view manager is touched.
  bool LoadRemoteServers(int& nextServerId, int& nextContainerId, std::vector<CRemoteServer*>& servers,
                         std::vector<TreeItemInfo*>& items, const std::vector<CViewMgr*>& viewMgrs);
  bool SaveJoystick(const JoystickGuid& guid, const std::vector<std::pair<int, int>>& buttons);
  // buttons must be empty; it stays empty on failure.
  bool LoadJoystick(JoystickGuid& guid, std::vector<std::pair<int, int>>& buttons);

 private:
  class Writer;
  class Reader;
  // Deletes the section, appends a new one and runs fill on it; writes the
  // document when every step worked.
  template <typename Fill>
  bool SaveSection(const char* name, Fill fill);
  bool WriteFile();

  clientkit::CCriticalSection m_lock;
  clientkit::CXmlUtil m_xml;
  std::string m_path;
  bool m_bNewDocument = false;
};

}  // namespace vistel
