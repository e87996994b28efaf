// CPosEventRule: the text-matching rule of a point-of-sale event rule, as the
// event rule files store it. Only its fields so far; the POS text filters
// that apply it belong to the point-of-sale tagging.
#pragma once

#include "base/QvString_linux.h"
#include "base/Types.h"

class CPosEventRule {
 public:
  virtual ~CPosEventRule() = default;

  long m_RuleType = 0;
  QvString m_Prefix;
  QvString m_Postfix;
  QvString m_Keyword;
  BOOL m_bMatchCase = FALSE;
  BOOL m_bMatchWholeWord = FALSE;
  QvString m_NumericOp;
  QvString m_ExternalDLL;
};
