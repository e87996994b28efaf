#include "Vistel/control/VistelApp.h"

#include <dlfcn.h>

#include <QGuiApplication>
#include <QScreen>
#include <filesystem>
#include <memory>

#include "clientkit/platform/FileRegistry.h"
#include "clientkit/platform/UserFolders.h"
#include "clientkit/res/InitialFile.h"
#include "clientkit/res/QvConfig.h"
#include "clientkit/res/QvOsdFormat.h"
#include "clientkit/res/QvTrans.h"
#include "clientkit/res/ZipPackage.h"

namespace vistel {

namespace ck = clientkit;
namespace fs = std::filesystem;

namespace {

constexpr int kToolbarImageId = 147;
constexpr int kToolbarWidth = 16;
constexpr int kToolbarHeight = 15;

// Cuts the strip into 16 x 15 pictures; green (0, 255, 0) becomes clear.
std::vector<QImage> MakeToolbarImages(const QImage& strip) {
  std::vector<QImage> out;
  if (strip.isNull() || strip.height() < kToolbarHeight) return out;
  const QImage argb = strip.convertToFormat(QImage::Format_ARGB32);
  for (int x = 0; x + kToolbarWidth <= argb.width(); x += kToolbarWidth) {
    QImage one = argb.copy(x, 0, kToolbarWidth, kToolbarHeight);
    for (int y = 0; y < kToolbarHeight; ++y) {
      auto* line = reinterpret_cast<QRgb*>(one.scanLine(y));
      for (int i = 0; i < kToolbarWidth; ++i)
        if ((line[i] & 0xFFFFFF) == 0x00FF00) line[i] = 0;
    }
    out.push_back(std::move(one));
  }
  return out;
}

}  // namespace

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

CVistelApp& VistelApp() {
  static CVistelApp app;
  return app;
}

std::string CVistelApp::OwnModuleFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&CVistelApp::OwnModuleFolder), &info) == 0 || info.dli_fname == nullptr)
    return ck::ProgramFolder();
  std::error_code ec;
  const fs::path file = fs::canonical(info.dli_fname, ec);
  return ec ? ck::ProgramFolder() : file.parent_path().string();
}

bool CVistelApp::InitInstance(const std::string& moduleFolder) {
  if (m_bInitialised) return true;
  m_bInitialised = true;
  // Slots are freed here only: a control built later must not free the
  // slots of live channels of another instance.
  CLiveViewerModel::ResetChannelSlots();
  m_moduleFolder = moduleFolder.empty() ? OwnModuleFolder() : moduleFolder;
  // A "qv_config.ini" beside the module wins over the host program's.
  if (ck::QvConfig().SetConfigPath(m_moduleFolder)) ck::QvConfig().Reload();
  const std::string resources = GetResourceFolder();
  UnpackResources(m_moduleFolder, resources);
  m_imageFolder = resources + ck::kLiveViewImageFolder;
  m_imageMgr.Initialize(ck::MAP_RESOURCEID_NAME, ck::MAP_RESOURCEID_NAME_COUNT, m_imageFolder);
  m_toolbarImages.clear();
  if (std::unique_ptr<QImage> strip{LoadBitmapById(kToolbarImageId)}) m_toolbarImages = MakeToolbarImages(*strip);
  m_fontLarge = QFont(QStringLiteral("Tahoma"), 10);
  m_fontSmall = QFont(QStringLiteral("Tahoma"), 9);
  InitDisplayDefaults();
  m_monitorRects.clear();
  if (QGuiApplication::instance() != nullptr) {
    for (QScreen* s : QGuiApplication::screens()) {
      const QRect r = s->geometry();
      m_monitorRects.push_back({r.left(), r.top(), r.right() + 1, r.bottom() + 1});
    }
  }
  return true;
}

void CVistelApp::ExitInstance() {
  m_toolbarImages.clear();
  m_bInitialised = false;
}

std::string CVistelApp::GetAppDataPath() {
  char path[300] = {};
  if (!ck::GetAppDataFolder(path)) return std::string();
  return path;
}

std::string CVistelApp::GetResourceFolder() { return GetAppDataPath() + ck::QvConfig().GetResourceFolderName(); }

int CVistelApp::UnpackResources(const std::string& moduleFolder, const std::string& resourceFolder) {
  ck::MakeFolders(moduleFolder, 0755);
  ck::MakeFolders(resourceFolder, 0700);
  const std::string installed = resourceFolder + "/VORNres.ini";
  const std::string shipped = moduleFolder + "/VORNres.ini";
  auto extract = [&](const char* package) {
    ck::ExtractResourcePackage((moduleFolder + "/" + package).c_str(), resourceFolder.c_str());
  };
  auto copyIni = [&] {
    std::error_code ec;
    fs::copy_file(shipped, installed, fs::copy_options::overwrite_existing, ec);
  };
  ck::CInitialFile mine(installed);
  if (mine.IsOpened()) {
    ck::CInitialFile theirs(shipped);
    for (const char* section : {"IMAGE", "LANG"}) {
      const int have = mine.GetIntValue("VERSION", section, 0);
      const int shippedVersion = theirs.GetIntValue("VERSION", section, 0);
      if (have < shippedVersion) {
        extract(std::string(section) == "IMAGE" ? "VORNres.dll" : "VORNlangs.dll");
        copyIni();
      }
    }
  } else {
    extract("VORNres.dll");
    extract("VORNlangs.dll");
    copyIni();
  }
  return 1;
}

WORD CVistelApp::SetLanguage(WORD langId) {
  if (langId == 0) {
    DWORD value = 0;
    const std::string key = std::string("SOFTWARE\\") + ck::QvConfig().GetDeveloperName();
    if (ck::CFileRegistry::QueryDword(ck::RegHive::LocalMachine, key, "LangID", value) && value != 0) {
      langId = static_cast<WORD>(value);
    } else {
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

const char* CVistelApp::GetImagePathById(long id) const {
  for (int i = 0; i < ck::MAP_RESOURCEID_NAME_COUNT; ++i)
    if (ck::MAP_RESOURCEID_NAME[i].id == id) return ck::MAP_RESOURCEID_NAME[i].path;
  return nullptr;
}

QImage* CVistelApp::LoadBitmapById(long id) const {
  const char* path = GetImagePathById(id);
  if (path == nullptr || path[0] == '\0') return nullptr;
  auto image = std::make_unique<QImage>(QString::fromLocal8Bit(path));
  return image->isNull() ? nullptr : image.release();
}

}  // namespace vistel
