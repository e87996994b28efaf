// The rule files of CTagFilterBase: load, save and the version check.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "POS/DataReceiver.h"
#include "POS/PosRuleSet.h"
#include "POS/TagFilter.h"
#include "base/IniFile.h"
#include "base/QvAssert.h"
#include "base/utils_files.h"

namespace {

constexpr const char* kInfoSection = "INFORMATION";
constexpr const char* kVersionKey = "RULE_VERSION";
constexpr const char* kRuleSection = "TagFilter";

// The rule file in the POS folder; "" without a folder.
std::string PosFolderFile(const char* ruleFile) {
  // The folder string comes back as memory this method must release, so it is copied into the path
  // before the free.
  char* folder = GetPosLocationInHardDisk();
  if (folder == nullptr) return "";
  QvString path;
  path.Format("%s/%s.ini", folder, ruleFile);
  free(folder);
  return path;
}

}  // namespace

namespace {

constexpr PosFilterStyle kRecorderStyle = {POS_MARKER_NO_DATA, 60, false, false};

}  // namespace

CTagFilterBase::CTagFilterBase() : CPosTextFilter(kRecorderStyle) {}

BOOL CTagFilterBase::IsVaildRuleFile(const char* ruleFile, const char* ruleVersion) {
  // The name becomes a path in the POS folder.
  if (!IsPlainFileName(ruleFile)) return FALSE;
  // The path is empty when there is no POS folder, and that is refused. A folder without this rule
  // file is accepted below, so TRUE alone does not mean that a file exists.
  const std::string path = PosFolderFile(ruleFile);
  if (path.empty()) return FALSE;
  CIniFile ini(path.c_str(), INI_MODE_RO);
  if (!ini.IsOpened()) return TRUE;
  const std::string version = ini.GetValue(kVersionKey, kInfoSection);
  if (version.empty()) return FALSE;
  unsigned file[3], program[3];
  if (!SplitRuleVersion(version.c_str(), file) || !SplitRuleVersion(ruleVersion, program)) {
    QV_ASSERT_FAILF("rule file %s: version %s against %s", ruleFile, version.c_str(), ruleVersion ? ruleVersion : "");
    return FALSE;
  }
  // The parts are compared as numbers from the left, and the first difference decides. With
  // program 3.3.0, file 3.2.9 passes at the second part (2 < 3), while 3.10.0 is refused there (10
  // > 3), which a text comparison would get wrong.
  for (int i = 0; i < 3; ++i) {
    if (file[i] != program[i]) return file[i] < program[i] ? TRUE : FALSE;
  }
  return TRUE;
}

BOOL CTagFilterBase::BuildFilterRule(const char* ruleFile, const char* ruleVersion, BOOL) {
  // A commit of the web pages switches the rule files as one set: none
  // runs while the file is read, and one cut short is completed first.
  char* folder = GetPosLocationInHardDisk();
  const std::string pos = folder != nullptr ? folder : "";
  free(folder);
  // Held until the method returns, so the version check and the reading below see the same set of
  // files.
  CPosRuleSetLock lock(pos);
  // Checked before anything is cleared, so a refused file leaves the loaded rules in place.
  if (!IsVaildRuleFile(ruleFile, ruleVersion)) return FALSE;
  m_aFilterTable.clear();
  m_OriginalData.clear();
  m_TransactionStart.clear();
  m_TransactionEnd.clear();
  m_OpenCashRegister.clear();
  const std::string name = std::string(ruleFile) + ".ini";
  char* path = GetPosIniLocationFromHardDisk(name.c_str(), INI_PERM_RO);
  // The tables are already empty here, but the wait time and code page still hold their earlier
  // values.
  if (path == nullptr) return FALSE;
  CIniFile ini(path, INI_MODE_RO);
  free(path);
  if (!ini.IsOpened()) return TRUE;
  const int count = ini.GetIntValue("RuleCount", kRuleSection, 0);
  m_MaxWaitTime = ini.GetIntValue("MaxWaitTime", kRuleSection, 60);
  m_dwCodePage = static_cast<DWORD>(ini.GetIntValue("CodePage", kRuleSection, 0));
  m_OriginalData = DecodeRuleString(ini.GetValue("OriginalData", kRuleSection).c_str());
  // The lambda looks up each key that ReadRules asks for. A failure is only logged with the count;
  // the load still returns TRUE.
  if (!ReadRules(count, [&](const std::string& key) { return std::string(ini.GetValue(key, kRuleSection)); })) {
    QV_ASSERT_FAILF("rule file %s: RuleCount %d", ruleFile, count);
  }
  return TRUE;
}

BOOL CTagFilterBase::SaveFilterRule(const char* ruleFile, const char* ruleVersion, BOOL bExport) {
  if (ruleFile == nullptr) return FALSE;
  std::string path;
  if (bExport) {
    // An export path is used as given, without the plain-name check or the POS folder.
    path = ruleFile;
  } else {
    if (!IsPlainFileName(ruleFile)) return FALSE;
    path = PosFolderFile(ruleFile);
  }
  if (path.empty()) return FALSE;
  // Starting from an empty file keeps old keys out: after a save of five rules, a save of two must
  // not leave the other three behind.
  remove(path.c_str());
  FILE* fresh = fopen(path.c_str(), "we");
  if (fresh == nullptr) return FALSE;
  fclose(fresh);
  CIniFile ini(path.c_str(), INI_MODE_RW);
  ini.SetValue(kVersionKey, ruleVersion ? ruleVersion : "", kInfoSection);
  ini.SetValue("RuleCount", static_cast<int>(m_aFilterTable.size()), kRuleSection);
  ini.SetValue("MaxWaitTime", m_MaxWaitTime, kRuleSection);
  char page[16];
  // Formatted as unsigned text because a DWORD above 2147483647 would turn negative as an int.
  snprintf(page, sizeof(page), "%u", m_dwCodePage);
  ini.SetValue("CodePage", page, kRuleSection);
  ini.SetValue("OriginalData", EncodeRuleString(m_OriginalData.c_str()), kRuleSection);
  WriteRules([&](const std::string& key, const std::string& value) { ini.SetValue(key, value, kRuleSection); });
  // A failed save is reported: the caller would otherwise believe the rules kept.
  return ini.FlushToFile() ? TRUE : FALSE;
}
