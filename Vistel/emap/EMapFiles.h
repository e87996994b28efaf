// CEMapFiles: the e-map of one recorder at a time, kept in memory, in the
// local store (one folder per recorder under the per-user data folder) and
// on the recorder, which holds the master copy. The viewer window owns one
// per control instance; the e-map window and its canvas work on its list.
//
// The store folder is "<data folder>Emap/<address>.<port>/"; it holds
// "EMap.ini", its backup "EMap.ini.bak", the map pictures and the icons
// "indicator1.tif" to "indicator10.tif"; the icons and the default map
// picture "emap.jpg" come with the first synchronisation.
//
// Threads: the window thread; whoever shares List() with other threads
// guards it with its own lock.
#pragma once

#include <string>

#include "Vistel/emap/EMapIndicator.h"

namespace clientkit {
class CInitialFile;
}

namespace vistel {

class CRemoteServerMgr;

constexpr const char* kEMapIniName = "EMap.ini";
constexpr int kEMapIconCount = 10;
// The recorder's default map picture, the picture of a new root map.
constexpr const char* kEMapDefaultPicture = "emap.jpg";

class CEMapFiles {
 public:
  explicit CEMapFiles(CRemoteServerMgr& mgr) : m_mgr(mgr) {}
  CEMapFiles(const CEMapFiles&) = delete;
  CEMapFiles& operator=(const CEMapFiles&) = delete;

  CRemoteServerMgr& ServerMgr() { return m_mgr; }
  EMapIndicatorList& List() { return m_list; }

  // The store folder of the server, made when missing (a failure to make
  // it is not reported); "" for an unknown server or no data folder.
  std::string StoreFolder(int server);

  // Brings the store up to the recorder's version; true when it holds a
  // usable "EMap.ini".
  bool SyncEMap(int server);
  // Replaces the list with the store's records; false when "EMap.ini"
  // did not open (the list is then empty).
  bool LoadEMap(int server);
  // Writes the list into "EMap.ini" and uploads it; true when the recorder
  // took it. A failure leaves the previous file byte for byte.
  bool SaveEMapFile(int server);
  // Sends one file of the store to the recorder.
  bool UploadEMapFile(int server, const std::string& path);
  void ClearEMap() { m_list.clear(); }

  // Appends one record per "Indicator%04d" section below the file's
  // "IndicatorCount" that the file holds, in number order.
  static void ReadEMapIndicators(clientkit::CInitialFile& file, EMapIndicatorList& list);
  // Writes the version, the count and one section per record.
  static void WriteEMapIndicators(clientkit::CInitialFile& file, int version, const EMapIndicatorList& list);

  // Fetches one file of the recorder into folder through a temporary
  // file, renamed over the old one only when the transfer worked.
  bool Download(int server, const std::string& folder, const std::string& name);

 private:
  CRemoteServerMgr& m_mgr;
  EMapIndicatorList m_list;
};

// The file-name part of a picture name from "EMap.ini" (after the last "/"
// or "\"); false for "", "." and "..".
bool EMapPictureName(const std::string& stored, std::string& name);
// The address text as one safe file-name component.
std::string EMapHostComponent(const std::string& address);

}  // namespace vistel
