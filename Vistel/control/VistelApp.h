// CVistelApp: the control module as a whole: its start-up (build
// configuration beside the module, resource packages, skin images,
// monitors), the language both controls choose when their windows are
// made, and the process-wide channel slot table.
//
// Threads: the thread that loaded the module (the host's UI thread).
#pragma once

#include <QFont>
#include <QImage>
#include <string>
#include <vector>

#include "Vistel/viewer/LiveViewerModel.h"
#include "base/Types.h"
#include "clientkit/res/QvImageMgr.h"

namespace vistel {

// The channel slot table is the viewer's (g_ChannelSlots); the module
// frees every slot when it starts.
constexpr int kChannelSlots = kChannelSlotCount;

struct MonitorRect {
  int left, top, right, bottom;
};

class CVistelApp {
 public:
  CVistelApp();
  virtual ~CVistelApp();
  CVistelApp(const CVistelApp&) = delete;
  CVistelApp& operator=(const CVistelApp&) = delete;

  // The start-up, with the folder of the module's file (the library's own
  // folder when empty). Runs once; later calls return true at once.
  bool InitInstance(const std::string& moduleFolder = std::string());
  void ExitInstance();
  bool IsInitialised() const { return m_bInitialised; }

  // The per-user data folder of the product, with a trailing '/'.
  static std::string GetAppDataPath();
  // GetAppDataPath + the build configuration's resource folder name (the
  // data folder is made when missing).
  static std::string GetResourceFolder();
  // The installed resource packages against the shipped ones. Returns 1.
  static int UnpackResources(const std::string& moduleFolder, const std::string& resourceFolder);
  // Loads the language's texts (0: the "LangID" of the machine registry,
  // else the system's default) and returns the id used.
  static WORD SetLanguage(WORD langId);

  // The skin image file of a resource id; null when the id is not listed.
  const char* GetImagePathById(long id) const;
  // That file's picture at its own size (the caller's); null when the id
  // is not listed or the file does not load.
  QImage* LoadBitmapById(long id) const;
  // The toolbar pictures of skin image 147, 16 x 15 each, left to right,
  // green transparent; none when the image does not load.
  const std::vector<QImage>& ToolbarImages() const { return m_toolbarImages; }
  const QFont& LargeFont() const { return m_fontLarge; }
  const QFont& SmallFont() const { return m_fontSmall; }
  const std::string& ImageFolder() const { return m_imageFolder; }
  const std::vector<MonitorRect>& Monitors() const { return m_monitorRects; }
  const std::string& ModuleFolder() const { return m_moduleFolder; }

  // The folder of the file this module was loaded from.
  static std::string OwnModuleFolder();

 private:
  bool m_bInitialised = false;
  std::string m_moduleFolder;
  std::string m_imageFolder;
  std::vector<MonitorRect> m_monitorRects;
  std::vector<QImage> m_toolbarImages;
  QFont m_fontLarge;
  QFont m_fontSmall;
  clientkit::CQvImageMgr m_imageMgr;
};

// The two process-wide OSD formats from their default records: camera text
// record 4, point-of-sale text record 5 (never sized by pane height). Run
// by the module's start-up.
void InitDisplayDefaults();

// The module object of the process.
CVistelApp& VistelApp();

}  // namespace vistel
