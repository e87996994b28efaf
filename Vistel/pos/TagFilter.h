// vistel::CTagFilterBase: the live-view control's tag filter, the shared
// filter of base/PosTextFilter.h in the control's style (its receiver's
// no-data marker, a 10 s pause; with start and end strings the stream keeps
// its start after a transaction and the display shows an unfinished
// transaction when its start arrives) with the control's rule files.
//
// Rule files: "<folder>/pos/<name>.ini", the folder being the per-user data
// folder (SetSaveFolderForNAS(1), as the POS dialogs choose) or the
// program's own folder. A rule-set name must be a plain file name (no "/",
// "\", "..", control characters, not empty) wherever it becomes a path.
//
// Threads: no lock. Rules are loaded on the owner's thread before the
// device connects; both filters run on the receiver thread.
#pragma once

#include <string>

#include "base/PosTextFilter.h"

namespace vistel {

using ::FilteredData;
using ::TagFilter;

// The rule format this control writes and reads.
constexpr const char* kRuleVersion = "3.3.0";

class CTagFilterBase : public ::CPosTextFilter {
 public:
  CTagFilterBase();

  virtual void SetSaveFolderForNAS(int folder) { m_bSaveFolder = folder; }
  void SetCodePage(int page) { m_dwCodePage = static_cast<DWORD>(page); }
  int GetCodePage() const { return static_cast<int>(m_dwCodePage); }

  // TRUE when there is no rule file of that name or its "RULE_VERSION" is
  // not newer than version; FALSE for a newer file, one without a version
  // or a name that is not plain.
  int IsVaildRuleFile(const char* name, const char* version);
  // Writes the rule set to the rule file of name, or with byPath to the
  // path name (an export). 1 when written.
  int SaveFilterRule(const char* name, const char* version, int byPath);
  // Loads a rule set: 1 on success (a missing file gives an empty set), 0
  // when the file is newer or the name not plain (rules unchanged), 0 for an
  // empty name (rules emptied). byPath imports the file name: the set is
  // named after its file name up to the first point and copied into the
  // rule folder.
  int BuildFilterRule(const char* name, const char* version, int byPath);
  // 0 when the text may name a file, otherwise the code of the fault: -1
  // empty or 256 characters or more, a forbidden character's code, 46 for
  // points only, -2 to -24 for a device name (CLOCK$, AUX, CON, NUL, PRN,
  // COM1-9, LPT1-9 before the first point, any case).
  static int CheckFileName(const char16_t* text);

  // The rule file of a set name in the chosen folder; "" when the folder
  // cannot be had.
  std::string RuleFilePath(const std::string& name) const;
  static bool IsPlainName(const char* name);

 private:
  // The version rule on one file: 1 when it does not open.
  static int VersionAllows(const std::string& path, const char* version);

  int m_bSaveFolder = 0;
};

}  // namespace vistel
