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

#include "base/Types.h"
#include "clientkit/res/QvImageMgr.h"

namespace vistel {

constexpr int kChannelSlots = 128;
// -1 free, else the slot's own index. All free when the module starts.
extern int g_ChannelSlots[kChannelSlots];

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
  QFont m_fontLarge;
  QFont m_fontSmall;
  clientkit::CQvImageMgr m_imageMgr;
};

// The module object of the process.
CVistelApp& VistelApp();

}  // namespace vistel
