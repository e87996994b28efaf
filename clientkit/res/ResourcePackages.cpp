/*
 * Finds a module's folder, unpacks the packages shipped there into the user's resource folder, and
 * cuts skin strips into pictures. The installed VORNres.ini is compared with the shipped one by
 * section, so one package can be renewed without the other.
 */
#include "clientkit/res/ResourcePackages.h"

#include <dlfcn.h>

#include <filesystem>

#include "clientkit/platform/UserFolders.h"
#include "clientkit/res/InitialFile.h"
#include "clientkit/res/QvConfig.h"
#include "clientkit/res/ZipPackage.h"

namespace clientkit {

namespace fs = std::filesystem;

std::string ModuleFolderOf(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return ProgramFolder();
  std::error_code ec;
  // Resolves symbolic links, so the folder is that of the real file and not of a link to it.
  const fs::path file = fs::canonical(info.dli_fname, ec);
  return ec ? ProgramFolder() : file.parent_path().string();
}

int UnpackResourcePackages(const std::string& moduleFolder, const std::string& resourceFolder) {
  MakeFolders(moduleFolder, 0755);
  MakeFolders(resourceFolder, 0700);
  const std::string installed = resourceFolder + "/VORNres.ini";
  const std::string shipped = moduleFolder + "/VORNres.ini";
  auto extract = [&](const char* package) {
    ExtractResourcePackage((moduleFolder + "/" + package).c_str(), resourceFolder.c_str());
  };
  auto copyIni = [&] {
    std::error_code ec;
    fs::copy_file(shipped, installed, fs::copy_options::overwrite_existing, ec);
  };
  CInitialFile mine(installed);
  if (mine.IsOpened()) {
    CInitialFile theirs(shipped);
    for (const char* section : {"IMAGE", "LANG"}) {
      const int have = mine.GetIntValue("VERSION", section, 0);
      const int shippedVersion = theirs.GetIntValue("VERSION", section, 0);
      // Installed 2 against shipped 3 unpacks the package; equal versions leave it alone.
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

std::vector<QImage> SplitImageStrip(const QImage& strip, int width, int height) {
  std::vector<QImage> out;
  // A width of 0 would keep the loop below from advancing.
  if (strip.isNull() || width <= 0 || strip.height() < height) return out;
  const QImage argb = strip.convertToFormat(QImage::Format_ARGB32);
  // An incomplete last picture is dropped: a strip 50 wide cut at 16 gives pictures at 0, 16 and
  // 32.
  for (int x = 0; x + width <= argb.width(); x += width) {
    QImage one = argb.copy(x, 0, width, height);
    for (int y = 0; y < height; ++y) {
      auto* line = reinterpret_cast<QRgb*>(one.scanLine(y));
      // The mask ignores alpha, and 0 is fully transparent black.
      for (int i = 0; i < width; ++i)
        if ((line[i] & 0xFFFFFF) == 0x00FF00) line[i] = 0;
    }
    out.push_back(std::move(one));
  }
  return out;
}

}  // namespace clientkit
