/*
 * Keeps one recorder's e-map in three places in step: the list in memory, the store folder on disk
 * and the recorder. SyncEMap compares version numbers and fetches the description, its pictures
 * and the icons; LoadEMap then turns the stored description into the list, and SaveEMapFile writes
 * the list back and uploads it. These three find their folder through StoreFolder, so they work on
 * the same files. Sync has to run before load for the list to show the recorder's current state.
 * Replacements of stored files go through a second file and a rename.
 */
#include "Vistel/emap/EMapFiles.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "Vistel/model/RemoteServerMgr.h"
#include "clientkit/net/QVSPClient.h"
#include "clientkit/platform/UserFolders.h"
#include "clientkit/res/InitialFile.h"

namespace fs = std::filesystem;

namespace vistel {

namespace {

constexpr const char* kEMapSection = "EMap";
constexpr const char* kDownloadFolder = ".download/";

// The number is padded to four digits but not cut: 7 gives "Indicator0007" and 12345 gives
// "Indicator12345".
std::string Section(int i) {
  char name[32];
  snprintf(name, sizeof name, "Indicator%04d", i);
  return name;
}

std::string Int(int v) { return std::to_string(v); }

// Six decimals, so 12.5 becomes "12.500000". The largest float has 39 digits before the point,
// which the 64 characters still hold.
std::string Float(float v) {
  char text[64];
  snprintf(text, sizeof text, "%f", static_cast<double>(v));
  return text;
}

// The error_code overload makes a file system error count as "no file" instead of throwing. A
// folder of that name does not count either.
bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// The number of an "Indicator%04d" section, or -1.
long long IndicatorNumber(const std::string& section) {
  static const std::string prefix = "Indicator";
  if (section.compare(0, prefix.size(), prefix) != 0) return -1;
  const std::string digits = section.substr(prefix.size());
  // At most ten digits keep atoll within range, and the limit on the next check makes the cast to
  // int exact.
  if (digits.size() < 4 || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  const long long n = atoll(digits.c_str());
  // Formatting the number again accepts only the spelling that Section writes: "Indicator0012"
  // gives 12, while "Indicator00012" gives -1. Two section names can therefore never stand for the
  // same number.
  return n <= 0x7FFFFFFF && Section(static_cast<int>(n)) == section ? n : -1;
}

}  // namespace

bool EMapPictureName(const std::string& stored, std::string& name) {
  return clientkit::SafeFileName(stored.c_str(), name);
}

// Separators and control characters become "_", so "a/b" gives "a_b". Text of dots alone is
// replaced by one more underscore than it has characters: "" gives "_" and ".." gives "___".
std::string EMapHostComponent(const std::string& address) {
  std::string out;
  for (char c : address) {
    // Where char is signed, bytes above 0x7F are negative and would pass for control characters;
    // as unsigned they stay unchanged.
    const unsigned char u = static_cast<unsigned char>(c);
    out += (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) ? '_' : c;
  }
  // "." and ".." would name the folder itself or its parent.
  if (out.empty() || out.find_first_not_of('.') == std::string::npos) out = std::string(out.size() + 1, '_');
  return out;
}

std::string CEMapFiles::StoreFolder(int server) {
  std::string address;
  int port = 0;
  if (!m_mgr.GetServerAddress(server, address, port)) return "";
  char data[300] = {};
  if (clientkit::GetAppDataFolder(data) != 1) return "";
  // The data folder is joined without a separator, so it has to end in one. With address "nvr" and
  // port 8080 the last part is "Emap/nvr.8080/".
  const std::string folder = std::string(data) + "Emap/" + EMapHostComponent(address) + "." + Int(port) + "/";
  clientkit::MakeFolders(folder, 0700);
  return folder;
}

bool CEMapFiles::Download(int server, const std::string& folder, const std::string& name) {
  std::string file;
  if (!clientkit::SafeFileName(name.c_str(), file)) return false;
  // The temporary folder lies inside the target folder, so the rename normally stays on one file
  // system and replaces the old file in one step.
  const std::string temp = folder + kDownloadFolder;
  if (!clientkit::MakeFolders(temp, 0700)) return false;
  std::error_code ec;
  // A leftover of an earlier transfer would otherwise pass the Exists check below as the result of
  // this one.
  fs::remove(temp + file, ec);
  bool ok = m_mgr.DownloadEMapFile(server, temp.c_str(), file.c_str()) && Exists(temp + file);
  if (ok) {
    fs::rename(temp + file, folder + file, ec);
    ok = !ec;
  }
  fs::remove(temp + file, ec);
  // This removes the folder only when it is empty. The result is already settled in ok, so an
  // error here changes nothing.
  fs::remove(temp, ec);
  return ok;
}

// The result tells whether a description is open at the end, not whether something was fetched:
// when a download fails, an older local file still gives true. A recorder version below 1 gives
// false even when a local file exists.
bool CEMapFiles::SyncEMap(int server) {
  if (!m_mgr.IsServerLogin(server) || !m_mgr.HasEMapRight(server)) return false;
  const std::string folder = StoreFolder(server);
  if (folder.empty()) return false;
  const std::string ini = folder + kEMapIniName;
  std::unique_ptr<clientkit::CInitialFile> file(new clientkit::CInitialFile(ini));
  // Version 0 stands for "no file" as well as "no version in it", and both count as a first
  // synchronisation below.
  const int localVersion = file->IsOpened() ? file->GetIntValue("EMapVersion", kEMapSection, 0) : 0;
  int remoteVersion = 0;
  if (!m_mgr.GetEMapVersion(server, remoteVersion)) remoteVersion = 0;
  if (remoteVersion < 1) return false;
  bool downloaded = false;
  // Any difference fetches the file, not only a higher number: local 7 against remote 5 downloads
  // too.
  if (localVersion != remoteVersion && Download(server, folder, kEMapIniName)) {
    file.reset(new clientkit::CInitialFile(ini));
    downloaded = true;
  }
  if (downloaded) {
    EMapIndicatorList records;
    ReadEMapIndicators(*file, records);
    for (const auto& r : records) {
      std::string name;
      // A picture that fails to arrive does not fail the synchronisation; the remaining ones are
      // still tried.
      if (r->bMap && EMapPictureName(r->sMapImageFileName, name)) Download(server, folder, name);
    }
  }
  // The first synchronisation brings the recorder's default pictures. A
  // recorder whose e-map nobody has made yet holds an empty "EMap.ini",
  // which no download brings: its pictures still come, or the window could
  // neither draw nor edit the first map.
  if (localVersion == 0 && (downloaded || !file->IsOpened())) {
    for (int i = 1; i <= kEMapIconCount; ++i) {
      const std::string icon = "indicator" + Int(i) + ".tif";
      // After a fresh description each icon is fetched again. Without one only the missing icons
      // are, so repeated calls for an empty e-map do not load them anew.
      if (downloaded || !Exists(folder + icon)) Download(server, folder, icon);
    }
    // The root map that the window makes for an empty e-map shows it.
    if (!Exists(folder + kEMapDefaultPicture)) Download(server, folder, kEMapDefaultPicture);
  }
  return file->IsOpened();
}

void CEMapFiles::ReadEMapIndicators(clientkit::CInitialFile& file, EMapIndicatorList& list) {
  const int count = file.GetIntValue("IndicatorCount", kEMapSection, 0);
  // Only the sections the file holds: the count is the file's word, not a
  // promise of that many sections.
  std::set<long long> numbers;
  // A section appears once per record it holds; the set reduces that to one entry and puts the
  // numbers in order.
  for (const clientkit::CInitialFile::Record& r : file.Records()) {
    const long long n = IndicatorNumber(r.Section);
    // With a count of 3 and sections 0, 2 and 7 in the file, 0 and 2 are read. A count of zero or
    // less reads none.
    if (n >= 0 && n < count) numbers.insert(n);
  }
  for (long long n : numbers) {
    const std::string s = Section(static_cast<int>(n));
    std::unique_ptr<EMapIndicator> r(new EMapIndicator);
    r->DeviceID = file.GetIntValue("DeviceID", s, -1);
    r->x = static_cast<float>(atof(file.GetValue("x", s).c_str()));
    r->y = static_cast<float>(atof(file.GetValue("y", s).c_str()));
    r->direction = file.GetIntValue("direction", s, 0);
    r->sParentMapName = file.GetValue("sParentMapName", s);
    r->bPOS = file.GetIntValue("bPOS", s, 0);
    r->bMap = file.GetIntValue("bMap", s, 0);
    r->bIO = file.GetIntValue("bIO", s, 0);
    r->bMapRoot = file.GetIntValue("bMapRoot", s, 0);
    r->sMapName = file.GetValue("sMapName", s);
    r->sMapImageFileName = file.GetValue("sMapImageFileName", s);
    // Records are appended, so a caller that wants only this file's records clears the list first,
    // as LoadEMap does. The run-time fields state and hTreeItem keep their defaults.
    list.push_back(std::move(r));
  }
}

void CEMapFiles::WriteEMapIndicators(clientkit::CInitialFile& file, int version, const EMapIndicatorList& list) {
  // A new key goes first in its section: keys are set last to first, so
  // a new section reads in the given order.
  auto setAll = [&file](const std::string& section, const std::vector<std::pair<std::string, std::string>>& keys) {
    for (size_t k = keys.size(); k-- > 0;) file.SetValue(keys[k].first, keys[k].second, section);
  };
  setAll(kEMapSection, {{"EMapVersion", Int(version)}, {"IndicatorCount", Int(static_cast<int>(list.size()))}});
  for (size_t i = 0; i < list.size(); ++i) {
    // Each slot is dereferenced, so a list with null slots has to be compacted before it is
    // written.
    const EMapIndicator& r = *list[i];
    // Sections are numbered by position in the list, so numbers close up after a deletion. The
    // picture name is written as it stands in memory, which after LoadEMap is a full path;
    // EMapPictureName cuts it back to the file name when it is read.
    setAll(Section(static_cast<int>(i)), {{"DeviceID", Int(r.DeviceID)},
                                          {"x", Float(r.x)},
                                          {"y", Float(r.y)},
                                          {"direction", Int(r.direction)},
                                          {"sParentMapName", r.sParentMapName},
                                          {"bPOS", Int(r.bPOS)},
                                          {"bMap", Int(r.bMap)},
                                          {"bIO", Int(r.bIO)},
                                          {"bMapRoot", Int(r.bMapRoot)},
                                          {"sMapName", r.sMapName},
                                          {"sMapImageFileName", r.sMapImageFileName}});
  }
}

namespace {

// The description rewritten: version, count and the list's sections in
// key order, then every other section of the old file as it was (stale
// indicator sections included; readers never reach them).
bool RewriteIni(const std::string& ini, int version, const EMapIndicatorList& list) {
  const std::string fresh = ini + ".new";
  std::error_code ec;
  // A leftover ".new" file would bring its own sections into the result.
  fs::remove(fresh, ec);
  clientkit::CInitialFile out(fresh);
  CEMapFiles::WriteEMapIndicators(out, version, list);
  clientkit::CInitialFile old(ini);
  std::vector<std::string> order;
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> kept;
  for (const clientkit::CInitialFile::Record& r : old.Records()) {
    const long long n = IndicatorNumber(r.Section);
    // These sections were written from the list just above. With three records the old
    // "Indicator0001" is dropped here, while "Indicator0005" is carried over.
    if (r.Section == kEMapSection || (n >= 0 && n < static_cast<long long>(list.size()))) continue;
    // The map sorts by name, so order remembers where each section first appeared in the old file.
    if (!kept.count(r.Section)) order.push_back(r.Section);
    auto& keys = kept[r.Section];
    if (!r.Key.empty() && r.Commented == ' ') keys.push_back({r.Key, r.Value});
  }
  for (const std::string& section : order) {
    const auto& keys = kept[section];
    for (size_t k = keys.size(); k-- > 0;) out.SetValue(keys[k].first, keys[k].second, section);
  }
  if (!out.FlushToFile()) {
    fs::remove(fresh, ec);
    return false;
  }
  fs::rename(fresh, ini, ec);
  if (!ec) return true;
  fs::remove(fresh, ec);
  return false;
}

}  // namespace

bool CEMapFiles::LoadEMap(int server) {
  const std::string folder = StoreFolder(server);
  // Clearing comes before the early returns, so a failed load leaves an empty list. It destroys
  // the records, and pointers taken into the list before this call must not be used afterwards.
  ClearEMap();
  if (folder.empty()) return false;
  clientkit::CInitialFile file(folder + kEMapIniName);
  if (!file.IsOpened()) return false;
  ReadEMapIndicators(file, m_list);
  std::set<int> devices;
  // When the device ids cannot be had, no record is dropped.
  if (m_mgr.GetDeviceIdMap(server, devices)) {
    // Running from the end keeps the indices still to be visited valid after an erase.
    for (size_t i = m_list.size(); i-- > 0;) {
      const EMapIndicator& r = *m_list[i];
      if (r.bMap || r.bMapRoot || r.bPOS || devices.count(r.DeviceID)) continue;
      m_list.erase(m_list.begin() + static_cast<long>(i));
    }
  }
  for (auto& r : m_list) {
    if (!r->bMap) continue;
    std::string name;
    r->sMapImageFileName = EMapPictureName(r->sMapImageFileName, name) ? folder + name : std::string();
  }
  return true;
}

bool CEMapFiles::SaveEMapFile(int server) {
  if (!m_mgr.IsServerLogin(server)) return false;
  const std::string folder = StoreFolder(server);
  if (folder.empty()) return false;
  const std::string ini = folder + kEMapIniName;
  const std::string backup = ini + ".bak";
  // The old version goes into the uploaded file unchanged; it is raised only after the recorder
  // took the file.
  int version = 0;
  {
    clientkit::CInitialFile file(ini);
    if (file.IsOpened()) version = file.GetIntValue("EMapVersion", kEMapSection, 0);
  }
  std::error_code ec;
  fs::remove(backup, ec);
  const bool hadFile = Exists(ini);
  // Without a backup nothing could be restored, so the save stops before it touches the file.
  if (hadFile && !fs::copy_file(ini, backup, ec)) return false;
  auto restore = [&] {
    std::error_code e;
    if (hadFile) fs::copy_file(backup, ini, fs::copy_options::overwrite_existing, e);
    else fs::remove(ini, e);
  };
  if (!RewriteIni(ini, version, m_list)) {
    restore();
    return false;
  }
  if (!m_mgr.UploadEMapFile(server, ini.c_str(), 1)) {
    restore();
    return false;
  }
  // The recorder raises its version when it takes a new description.
  clientkit::CInitialFile file(ini);
  // With version 4 the upload carries 4 and the local file then says 5. If the recorder also
  // counts to 5, the next SyncEMap sees equal numbers and downloads nothing.
  file.SetValue("EMapVersion", Int(version + 1), kEMapSection);
  file.FlushToFile();
  return true;
}

bool CEMapFiles::UploadEMapFile(int server, const std::string& path) {
  return m_mgr.IsServerLogin(server) && m_mgr.UploadEMapFile(server, path.c_str(), 1);
}

}  // namespace vistel
