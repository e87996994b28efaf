// CTagFilterBase: the recorder's tag filter, the shared filter
// (base/PosTextFilter.h) with the recorder's rule files. The rule table
// lives in a rule file "<name>.ini" in the POS folder ("Default" in the
// settings folder).
//
// Threads: no lock. Rules are loaded on the owner's thread before the
// device connects; both filters run on the receiver thread.
#pragma once

#include "base/PosTextFilter.h"

class CTagFilterBase : public CPosTextFilter {
 public:
  CTagFilterBase();

  // ---- Rule files (ruleFile: the name without ".ini"; ruleVersion: the
  // program's rule format, "3.3.0") ---------------------------------------------
  // Loads the rules. FALSE, rules unchanged, for a newer rule file or a
  // name that is not a plain file name; FALSE, rules emptied, when there is
  // no such file. bImport has no effect.
  BOOL BuildFilterRule(const char* ruleFile, const char* ruleVersion, BOOL bImport);
  // Writes the rules to the POS folder, or with bExport to the path ruleFile.
  BOOL SaveFilterRule(const char* ruleFile, const char* ruleVersion, BOOL bExport);
  // FALSE for a rule file newer than ruleVersion, one without a version or
  // a name that is not plain; TRUE when there is no such file.
  BOOL IsVaildRuleFile(const char* ruleFile, const char* ruleVersion);
};
