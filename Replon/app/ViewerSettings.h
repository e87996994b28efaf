// The viewer's user settings, kept per recorder in
// <app data>/Replon/<server address>/ReplonSettings.xml (XDG data folder;
// "Unknown" without a current server). The address becomes one file-name
// component: separators, ".." and control characters turn into "_".
// When the file or its "General" section is missing, the older registry
// form (HKEY_LOCAL_MACHINE\SOFTWARE\<developer>\Replon, file-backed) is
// read instead; the registry is never written.
//
// Texts longer than the viewer's buffers (paths 259 bytes, font names 31,
// the image type 15, the user name 255) leave the setting as it was.
//
// User-interface thread.
#pragma once

#include <functional>
#include <string>

#include "base/Types.h"

class CXmlUtil;

namespace clientkit {
class CQvOsdFormat;
}

namespace replon {

constexpr int kDiagramEventTypes = 7;
// Only the first six event types are stored.
constexpr int kStoredDiagramEvents = 6;

struct OverlayStyle {
  BOOL enabled = 1;
  std::string fontName;
  DWORD fontSize = 0;
  BOOL bold = 0;
  BOOL edge = 0;
  DWORD fontColor = 0;
  DWORD backgroundColor = 0;
  BOOL translucent = 0;
  DWORD backgroundOpacity = 0;
};

struct CameraOsdStyle : OverlayStyle {
  BOOL showDate = 0;
  DWORD dateFormat = 0;
  BOOL showTime = 0;
  DWORD timeFormat = 0;
  BOOL showCameraNumber = 0;
  BOOL showCameraName = 0;
  BOOL autoFontSize = 0;
};

struct ViewerSettings {
  // General
  DWORD showDateType = 0;
  BOOL openWhenPlay = 0;
  BOOL autoSkip = 1;
  DWORD nextInterval = 1;
  DWORD prevInterval = 1;
  DWORD captureType = 1;
  DWORD verticalSync = 0;
  std::string imageFormat = "bmp";
  std::string captureDirectory;
  std::string loginUserName;
  // Backup
  std::string backupDirectory;
  int mediaType = 0;
  BOOL systemLog = 1;
  BOOL eventLog = 1;
  BOOL counterLog = 0;
  BOOL posRecord = 0;
  // Overlays of exports and prints
  CameraOsdStyle osd;
  OverlayStyle pos;
  // Recorded-day timeline
  BOOL showEvent[kDiagramEventTypes] = {};
  DWORD eventColor[kDiagramEventTypes] = {255, 255, 255, 255, 255, 255, 255};
  int posDisplaySeconds = 0;  // memory only; 0 = always

  // The viewer's start values: overlays from default OSD formats 2 and 3.
  static ViewerSettings Defaults(int mediaType);
};

class CViewerSettingsStore {
 public:
  // currentAddress fills the current server entry's address and answers
  // true, or answers false when there is no current entry.
  explicit CViewerSettingsStore(std::function<bool(std::string&)> currentAddress);

  ViewerSettings& Values() { return m_values; }
  // The formats the loaded overlay styles are applied to (either may be null).
  void SetOsdFormats(clientkit::CQvOsdFormat* camera, clientkit::CQvOsdFormat* pos);

  // Makes the folder on every call; "" when the data folder is unusable.
  std::string GetSettingsFilePath() const;
  void LoadSettings();
  // With the cursor at the root.
  void LoadSettingsXml(CXmlUtil& xml);
  // 1 when both registry keys were opened.
  int LoadSettingsFromRegistry();
  void SaveSettingsXml();
  void ResetServerInfo();
  static void RemoveSection(CXmlUtil& xml, const char* name);

  // The folder name of an address.
  static std::string FolderName(const std::string& address);

 private:
  void ApplyCameraOsd();
  void ApplyPosOsd();

  std::function<bool(std::string&)> m_currentAddress;
  ViewerSettings m_values;
  clientkit::CQvOsdFormat* m_pCameraOsd = nullptr;
  clientkit::CQvOsdFormat* m_pPosOsd = nullptr;
};

}  // namespace replon
