/*
 * Holds the state the controls share in one process-wide object and brings it up in a fixed order.
 * Start-up settles the module folder, then the configuration, then the resource folder named by
 * it, and only then unpacks and loads images. Text formats and monitor rectangles follow. Language
 * loading is a separate static call that keeps nothing in the object.
 */
#include "Vistel/control/VistelApp.h"

#include <QGuiApplication>
#include <QScreen>
#include <memory>

#include "clientkit/platform/FileRegistry.h"
#include "clientkit/platform/UserFolders.h"
#include "clientkit/res/QvConfig.h"
#include "clientkit/res/QvOsdFormat.h"
#include "clientkit/res/QvTrans.h"
#include "clientkit/res/ResourcePackages.h"

namespace vistel {

namespace ck = clientkit;

namespace {

constexpr int kToolbarImageId = 147;
constexpr int kToolbarWidth = 16;
constexpr int kToolbarHeight = 15;

}  // namespace

// A default record that is not found leaves its format untouched. The flag passed to the helper
// decides whether the record's own auto-size value is used or forced to FALSE.
void InitDisplayDefaults() {
  auto apply = [](ck::CQvOsdFormat& format, int record, bool autoSize) {
    const ck::OsdDefaultFormat* d = ck::CQvOsdFormat::GetDefaultOsdFormat(record);
    if (d == nullptr) return;
    format.SetFont(d->szFaceName, d->nPointSize, d->bBold, d->bItalic, d->bEdge, autoSize ? d->bAutoSize : FALSE,
                   nullptr);
    format.SetFontColor(static_cast<ck::COLORREF>(d->crFontColor));
    format.SetBackgroundColor(static_cast<ck::COLORREF>(d->crBkColor));
    format.SetBackgroundOpacity(d->nBkOpacity);
  };
  apply(ck::CameraOsdFormat(), 4, true);
  apply(ck::PosOsdFormat(), 5, false);
}

CVistelApp::CVistelApp() = default;
CVistelApp::~CVistelApp() = default;

// The object is built on the first call, and later calls return the same one.
CVistelApp& VistelApp() {
  static CVistelApp app;
  return app;
}

// The function's own address lies inside this module, which is what identifies the file; an
// address from another library would give that library's folder.
std::string CVistelApp::OwnModuleFolder() {
  return ck::ModuleFolderOf(reinterpret_cast<const void*>(&CVistelApp::OwnModuleFolder));
}

bool CVistelApp::InitInstance(const std::string& moduleFolder) {
  if (m_bInitialised) return true;
  // Set before the work starts, so the steps below run once even if an image fails to load.
  m_bInitialised = true;
  // Slots are freed here only: a control built later must not free the
  // slots of live channels of another instance.
  CLiveViewerModel::ResetChannelSlots();
  m_moduleFolder = moduleFolder.empty() ? OwnModuleFolder() : moduleFolder;
  // A "qv_config.ini" beside the module wins over the host program's.
  if (ck::QvConfig().SetConfigPath(m_moduleFolder)) ck::QvConfig().Reload();
  // Must come after the configuration reload, because the folder name is read from it.
  const std::string resources = GetResourceFolder();
  UnpackResources(m_moduleFolder, resources);
  m_imageFolder = resources + ck::kLiveViewImageFolder;
  // Receives the same id table that LoadBitmapById searches, so it runs before the toolbar strip
  // is requested.
  m_imageMgr.Initialize(ck::MAP_RESOURCEID_NAME, ck::MAP_RESOURCEID_NAME_COUNT, m_imageFolder);
  m_toolbarImages.clear();
  if (std::unique_ptr<QImage> strip{LoadBitmapById(kToolbarImageId)})
    m_toolbarImages = ck::SplitImageStrip(*strip, kToolbarWidth, kToolbarHeight);
  m_fontLarge = QFont(QStringLiteral("Tahoma"), 10);
  m_fontSmall = QFont(QStringLiteral("Tahoma"), 9);
  InitDisplayDefaults();
  m_monitorRects.clear();
  // Without an application object there are no screens to ask, and the list stays empty.
  if (QGuiApplication::instance() != nullptr) {
    for (QScreen* s : QGuiApplication::screens()) {
      const QRect r = s->geometry();
      // QRect's right and bottom are the last pixels inside, so one is added to store exclusive
      // edges: a 1920 x 1080 screen at 0,0 has right() 1919 and is kept as 0, 0, 1920, 1080.
      m_monitorRects.push_back({r.left(), r.top(), r.right() + 1, r.bottom() + 1});
    }
  }
  return true;
}

// Clearing the flag lets the next InitInstance run the whole start-up again, including the release
// of all channel slots.
void CVistelApp::ExitInstance() {
  m_toolbarImages.clear();
  m_bInitialised = false;
}

std::string CVistelApp::GetAppDataPath() {
  char path[300] = {};
  // Failure is reported as an empty string.
  if (!ck::GetAppDataFolder(path)) return std::string();
  return path;
}

std::string CVistelApp::GetResourceFolder() { return GetAppDataPath() + ck::QvConfig().GetResourceFolderName(); }

int CVistelApp::UnpackResources(const std::string& moduleFolder, const std::string& resourceFolder) {
  return ck::UnpackResourcePackages(moduleFolder, resourceFolder);
}

WORD CVistelApp::SetLanguage(WORD langId) {
  // A nonzero argument skips both lookups. Otherwise a nonzero registry value wins, and a missing
  // or zero one falls through to the system default.
  if (langId == 0) {
    DWORD value = 0;
    const std::string key = std::string("SOFTWARE\\") + ck::QvConfig().GetDeveloperName();
    if (ck::CFileRegistry::QueryDword(ck::RegHive::LocalMachine, key, "LangID", value) && value != 0) {
      langId = static_cast<WORD>(value);
    } else {
      // The preset stays in force if the call does not write a value.
      UINT def = 9;
      ck::CQvTrans::GetDefaultLanguage(&def);
      langId = static_cast<WORD>(def);
    }
  }
  // The folder name is fixed, whatever the build's resource folder is;
  // Hebrew and Farsi turn the layout right to left inside LoadLanguage.
  ck::QvTrans().LoadLanguage(langId, "LiveView", nullptr, GetAppDataPath() + "VORNres/langs/");
  return langId;
}

// The first match wins. The pointer belongs to the table, so callers must not free it.
const char* CVistelApp::GetImagePathById(long id) const {
  for (int i = 0; i < ck::MAP_RESOURCEID_NAME_COUNT; ++i)
    if (ck::MAP_RESOURCEID_NAME[i].id == id) return ck::MAP_RESOURCEID_NAME[i].path;
  return nullptr;
}

QImage* CVistelApp::LoadBitmapById(long id) const {
  const char* path = GetImagePathById(id);
  if (path == nullptr || path[0] == '\0') return nullptr;
  auto image = std::make_unique<QImage>(QString::fromLocal8Bit(path));
  // A file that fails to load gives a null QImage, which the unique_ptr deletes; a good one is
  // released to the caller.
  return image->isNull() ? nullptr : image.release();
}

}  // namespace vistel
