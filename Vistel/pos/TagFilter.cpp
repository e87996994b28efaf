#include "Vistel/pos/TagFilter.h"

#include <limits.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "Vistel/pos/DataReceiver.h"
#include "clientkit/platform/UserFolders.h"
#include "clientkit/res/InitialFile.h"

namespace vistel {

namespace {

constexpr PosFilterStyle kControlStyle = {kPosMarkerNoData, 10, true, true};
constexpr const char* kInfoSection = "INFORMATION";
constexpr const char* kVersionKey = "RULE_VERSION";
constexpr const char* kRuleSection = "TagFilter";

// The folder of the running program, with its trailing "/".
std::string ProgramFolder() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return "";
  const std::string exe(path, static_cast<size_t>(n));
  return exe.substr(0, exe.rfind('/') + 1);
}

bool CopyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return false;
  const std::string tmp = to + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << in.rdbuf();
    if (!out.flush()) {
      remove(tmp.c_str());
      return false;
    }
  }
  if (rename(tmp.c_str(), to.c_str()) != 0) {
    remove(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace

CTagFilterBase::CTagFilterBase() : CPosTextFilter(kControlStyle) {}

bool CTagFilterBase::IsPlainName(const char* name) {
  if (name == nullptr || *name == '\0') return false;
  if (strstr(name, "..") != nullptr) return false;
  for (const char* p = name; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 32 || c == 127 || c == '/' || c == '\\') return false;
  }
  return true;
}

std::string CTagFilterBase::RuleFilePath(const std::string& name) const {
  std::string folder;
  if (m_bSaveFolder == 1) {
    char path[300];
    if (!clientkit::GetAppDataFolder(path)) return "";
    folder = path;
  } else {
    folder = ProgramFolder();
  }
  if (folder.empty()) return "";
  return folder + "pos/" + name + ".ini";
}

int CTagFilterBase::IsVaildRuleFile(const char* name, const char* version) {
  if (!IsPlainName(name)) return 0;
  const std::string path = RuleFilePath(name);
  return path.empty() ? 1 : VersionAllows(path, version);
}

int CTagFilterBase::VersionAllows(const std::string& path, const char* version) {
  clientkit::CInitialFile ini(path);
  if (!ini.IsOpened()) return 1;
  const std::string fileVersion = ini.GetValue(kVersionKey, kInfoSection);
  if (fileVersion.empty()) return 0;
  unsigned file[3], program[3];
  if (!SplitRuleVersion(fileVersion.substr(0, 127).c_str(), file) ||
      !SplitRuleVersion(std::string(version ? version : "").substr(0, 127).c_str(), program)) {
    return 0;
  }
  for (int i = 0; i < 3; ++i) {
    if (file[i] != program[i]) return program[i] > file[i] ? 1 : 0;
  }
  return 1;
}

int CTagFilterBase::SaveFilterRule(const char* name, const char* version, int byPath) {
  std::string path;
  if (byPath) {
    if (name == nullptr || *name == '\0') return 0;
    path = name;
  } else {
    if (!IsPlainName(name)) return 0;
    path = RuleFilePath(name);
    if (path.empty() || !clientkit::MakeFolders(path.substr(0, path.rfind('/')), 0700)) return 0;
  }
  remove(path.c_str());
  clientkit::CInitialFile ini(path);
  ini.SetValue(kVersionKey, version ? version : "", kInfoSection);
  ini.SetValue("RuleCount", std::to_string(m_aFilterTable.size()), kRuleSection);
  ini.SetValue("MaxWaitTime", std::to_string(m_MaxWaitTime), kRuleSection);
  ini.SetValue("CodePage", std::to_string(m_dwCodePage), kRuleSection);
  ini.SetValue("OriginalData", EncodeRuleString(m_OriginalData.c_str()), kRuleSection);
  WriteRules([&](const std::string& key, const std::string& value) { ini.SetValue(key, value, kRuleSection); });
  return ini.FlushToFile() ? 1 : 0;
}

int CTagFilterBase::BuildFilterRule(const char* name, const char* version, int byPath) {
  std::string setName = name ? name : "";
  if (byPath) {
    // The set is named after the file: its name part up to the first point.
    const size_t slash = setName.find_last_of("/\\");
    if (slash != std::string::npos) setName.erase(0, slash + 1);
    setName = setName.substr(0, setName.find('.'));
  }
  if (!setName.empty()) {
    if (!IsPlainName(setName.c_str())) return 0;
    // An import is checked on the file it brings, not on the one it replaces.
    if (!(byPath ? VersionAllows(name, version) : IsVaildRuleFile(setName.c_str(), version))) return 0;
  }
  m_aFilterTable.clear();
  m_OriginalData.clear();
  m_TransactionStart.clear();
  m_TransactionEnd.clear();
  m_OpenCashRegister.clear();
  if (setName.empty()) return 0;
  const std::string destination = RuleFilePath(setName);
  if (destination.empty()) return 0;
  if (byPath && destination != name) {
    if (!clientkit::MakeFolders(destination.substr(0, destination.rfind('/')), 0700)) return 0;
    if (!CopyFile(name, destination)) return 0;
  }
  clientkit::CInitialFile ini(destination);
  if (!ini.IsOpened()) return 1;
  const int count = ini.GetIntValue("RuleCount", kRuleSection, 0);
  m_MaxWaitTime = ini.GetIntValue("MaxWaitTime", kRuleSection, 10);
  m_dwCodePage = static_cast<DWORD>(ini.GetIntValue("CodePage", kRuleSection, 0));
  m_OriginalData = DecodeRuleString(ini.GetValue("OriginalData", kRuleSection).c_str());
  if (!ReadRules(count, [&](const std::string& key) { return ini.GetValue(key, kRuleSection); })) {
    fprintf(stderr, "rule set %s: RuleCount %d outside 0-%d; no rule loaded\n", setName.c_str(), count, kMaxRuleCount);
  }
  return 1;
}

int CTagFilterBase::CheckFileName(const char16_t* text) {
  if (text == nullptr || text[0] == 0) return -1;
  size_t n = 0;
  while (n < 256 && text[n] != 0) ++n;
  if (n >= 256) return -1;
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    if (c < 32) return c;
    if (c == '"' || c == '*' || c == '/' || c == ':' || c == '<' || c == '>' || c == '?' || c == '\\' || c == '|')
      return c;
  }
  size_t points = 0;
  while (points < n && text[points] == '.') ++points;
  if (points == n) return 46;
  if (text[0] == '.') return 0;
  std::string base;
  for (size_t i = 0; i < n && text[i] != '.'; ++i) {
    const char16_t c = text[i];
    base += static_cast<char>(c < 128 ? toupper(static_cast<int>(c)) : '?');
  }
  if (base == "AUX") return -3;
  if (base == "CON") return -4;
  if (base == "NUL") return -5;
  if (base == "PRN") return -6;
  if (base == "CLOCK$") return -2;
  if (base.size() == 4 && base[3] >= '1' && base[3] <= '9') {
    if (base.compare(0, 3, "COM") == 0) return 42 - base[3];
    if (base.compare(0, 3, "LPT") == 0) return 33 - base[3];
  }
  return 0;
}

}  // namespace vistel
