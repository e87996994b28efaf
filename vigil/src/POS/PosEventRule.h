// CPosEventRule says when a point-of-sale text counts as an event: a text
// rule looks for a keyword, a numeric rule reads a number and compares it
// with a threshold. A prefix, a postfix or both narrow the text looked at to
// what follows the prefix, precedes the postfix or lies between them. The
// event engine fills the fields from its POS event rule file.
//
// Thread-safe for evaluation: RuleEvaluation changes nothing in the rule, so
// any number of threads may evaluate one rule while nobody changes it.
#pragma once

#include <string>

#include "base/QvString_linux.h"
#include "base/Types.h"

enum PosEventRuleType {
  PosEventRuleType_Text = 0,
  PosEventRuleType_Numeric = 1,
  PosEventRuleType_ExternalRule = 2,  // decided outside the class; never fires here
};

class CPosEventRule {
 public:
  CPosEventRule() = default;
  virtual ~CPosEventRule() = default;

  // Type, both flags, prefix, postfix, keyword and operator equal;
  // m_ExternalDLL does not count.
  BOOL operator==(const CPosEventRule& rhs) const;

  // Tests data against the rule: TRUE when some target of the text fires.
  // desc receives the sentence of what was detected; a numeric rule adds the
  // value it compared (also, for whole numbers, of those that did not fire).
  // A type or operator outside those known, or anchors not found: FALSE.
  BOOL RuleEvaluation(QvString data, QvString& desc) const;

  long m_RuleType = PosEventRuleType_Text;
  QvString m_Prefix;   // empty: none
  QvString m_Postfix;  // empty: none
  QvString m_Keyword;  // text rule: the keyword; numeric rule: the threshold
  BOOL m_bMatchCase = FALSE;
  BOOL m_bMatchWholeWord = FALSE;
  QvString m_NumericOp;  // ">", "<", "=", ">=", "<=" or "!="
  QvString m_ExternalDLL;

 private:
  struct Scan;

  // Where key's words (split at the word separators) occur in order from
  // stringstart, at most one further word between two of them: dir 0 the
  // start of the first, dir 1 the end of the last; -1 when not found.
  static int SearchToken(const std::string& source, const std::string& key, int stringstart, int dir);
  // The next target of the window [start, end) (both updated): the text
  // after the prefix, before the postfix's last occurrence, or between;
  // for a numeric rule narrowed to the number next to the anchor. FALSE when
  // there is none; otherwise [*from, *to) is the target in the scan's text
  // and number the numeric target without its thousands separators.
  bool GetNextTarget(const Scan& scan, int& start, int& end, int* from, int* to, std::string* number) const;
  static BOOL IsFloatString(const std::string& value);
  // The keyword test on the target [from, to) of the scan's text.
  BOOL Evaluate(const Scan& scan, int from, int to) const;
  BOOL Evaluate(double value) const;
  BOOL Evaluate(long value) const;
  void GetDetectedEventDesc(PosEventRuleType ruleType, const QvString& key, BOOL bHasPrefix, BOOL bHasPostfix,
                            QvString& desc) const;
};
