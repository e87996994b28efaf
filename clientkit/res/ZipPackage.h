// The resource packages: password-protected zip archives of the clients'
// bitmaps and language files, unpacked into the per-user resource folder.
// A small layer over minizip's reader with its own item naming, folder
// creation, file times and result codes, and ExtractResourcePackage, which
// unpacks a whole package.
//
// Item names are made safe before use: they are split at '/' and '\', a
// leading drive ("C:") is dropped, "." components are dropped and a ".."
// drops everything before it, so no item leaves the base folder
// ("C:\temp\..\x\a.bmp" is "x/a.bmp", "../a.bmp" is "a.bmp"). A target path
// longer than 259 characters is refused with ZIP_ERR_FILE. A read-only item
// is written without write bits; hidden and system bits are ignored and the
// creation time cannot be set here.
//
// Every operation returns its code and leaves it in the calling thread's
// last result (GetZipPackageLastResult).
// Threads: a handle belongs to one thread at a time.
#pragma once

#include <string>

#include "base/Types.h"

namespace clientkit {

constexpr DWORD ZIP_OK = 0;
constexpr DWORD ZIP_ERR_FILE = 0x200;       // a file or the archive cannot be opened or created
constexpr DWORD ZIP_ERR_WRITE = 0x400;      // writing an extracted file failed
constexpr DWORD ZIP_ERR_DAMAGED = 0x700;    // local header not as the directory says
constexpr DWORD ZIP_ERR_READ = 0x800;       // reading the archive failed
constexpr DWORD ZIP_ERR_PASSWORD = 0x1000;  // the password does not fit
constexpr DWORD ZIP_ERR_ARG = 0x10000;      // null handle or index out of range
constexpr DWORD ZIP_ERR_KIND = 0x80000;     // not a reading archive
constexpr DWORD ZIP_ERR_OPEN = 0x1000000;   // the archive object is open already
constexpr DWORD ZIP_ERR_INFLATE = 0x5000000;

constexpr DWORD ZIP_ATTR_READONLY = 0x01;
constexpr DWORD ZIP_ATTR_HIDDEN = 0x02;
constexpr DWORD ZIP_ATTR_SYSTEM = 0x04;
constexpr DWORD ZIP_ATTR_DIRECTORY = 0x10;
constexpr DWORD ZIP_ATTR_ARCHIVE = 0x20;

// 100-ns units since 1601-01-01 UTC.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

struct ZipItemInfo {
  int index;  // for index -1: the number of items
  char name[260];
  DWORD attributes;
  FILETIME accessTime;
  FILETIME creationTime;
  FILETIME modificationTime;
  long compressedSize;
  long uncompressedSize;
};

class CZipPackage;

struct ZipHandle {
  int kind;  // 1: a reading archive
  CZipPackage* archive;
};
typedef ZipHandle* HZIP;

constexpr int kZipKindReader = 1;

// Null when the archive cannot be opened (see the last result). The password
// may be null.
HZIP OpenZipPackage(const char* fileName, const char* password);
// The folder relative names are extracted into (default: the current folder).
DWORD SetZipPackageBaseFolder(HZIP h, const char* folder);
// Index -1 gives the count in out->index; other indexes the item.
DWORD GetZipPackageItem(HZIP h, int index, ZipItemInfo* out);
// Writes item index to target (under the base folder unless absolute).
DWORD ExtractZipPackageItem(HZIP h, int index, const char* target);
DWORD CloseZipPackage(HZIP h);
DWORD GetZipPackageLastResult();

// Unpacks every item of the package into folder with the build's package
// password. TRUE in every case: a damaged package leaves what was extracted.
BOOL ExtractResourcePackage(const char* packageFile, const char* folder);
// The same with a given password.
BOOL ExtractResourcePackage(const char* packageFile, const char* folder, const char* password);
// The build's package password.
const char* ResourcePackagePassword();

// Creates root (when given) and then every folder of relative below it.
// false when a folder cannot be made or a path would exceed 259 characters.
bool EnsureFolderPath(const char* root, const char* relative);

// The safe form of an item name (see above).
std::string SanitiseZipItemName(const std::string& name);

}  // namespace clientkit
