/*
 * Decides whether a piece of POS text fires a rule and words the sentence about what was found.
 * RuleEvaluation prepares one Scan, then alternates between GetNextTarget, which cuts the next
 * window using SearchToken, and an Evaluate overload, until a target fires or no window is left. A
 * text window is searched for the keyword; a numeric one is cut to a number, parsed as long or
 * double and compared with the threshold in m_Keyword. The bounds start and end carry the state
 * from pass to pass, so the step at the end of the loop has to fit the way GetNextTarget searches.
 */
#include "POS/PosEventRule.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Splits anchors into words and also bounds whole words. Since the point and the comma are in it,
// "5.00" counts as two words.
const char kSeparators[] = " ,.!\t\n";
const char kNumeric[] = "0123456789.+-,";
const char kDecimalMarkers[] = "+-.";

// strchr also finds the terminating NUL of its list, so without the first test a NUL in the text
// would count as a separator.
bool IsSeparator(char c) { return c != '\0' && strchr(kSeparators, c) != nullptr; }
bool IsNumeric(char c) { return c != '\0' && strchr(kNumeric, c) != nullptr; }

// Works byte by byte and keeps the length, so an offset found in the original text also fits the
// lowered copy. The cast is needed because tolower is undefined for negative char values other
// than EOF.
std::string Lower(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string Reversed(const std::string& s) { return std::string(s.rbegin(), s.rend()); }

// The end of the first word of text (a run between separators) equal to
// key, or npos.
size_t FirstWordEnd(const std::string& text, const std::string& key) {
  // With key "sale", the text "no sale, sale" gives 7, the offset of the comma. An empty key, or
  // one that holds a separator, equals no word and gives npos.
  size_t a = 0;
  while (a < text.size()) {
    while (a < text.size() && IsSeparator(text[a])) ++a;
    size_t b = a;
    while (b < text.size() && !IsSeparator(text[b])) ++b;
    if (b > a && text.compare(a, b - a, key) == 0) return b;
    a = b;
  }
  return std::string::npos;
}

}  // namespace

// The texts one evaluation works on, made once: a target is a window of
// text, so no pass copies the (possibly long) POS text again.
struct CPosEventRule::Scan {
  std::string text;    // anchors are looked for here; lower case for a numeric rule
  std::string folded;  // text rule: the keyword is looked for here
  std::string prefix, postfix;
  std::string reversed, reversedPostfix;  // postfix without prefix: searched backwards
  std::string keyword;                    // text rule, in the case of folded
  // Targets that start at 0 (the postfix-only passes shrink one such target)
  // are answered from these, so that no pass scans the whole text again.
  size_t firstKeyword = std::string::npos;
  size_t firstKeywordWordEnd = std::string::npos;
};

BOOL CPosEventRule::operator==(const CPosEventRule& rhs) const {
  return m_RuleType == rhs.m_RuleType && m_bMatchCase == rhs.m_bMatchCase &&
                 m_bMatchWholeWord == rhs.m_bMatchWholeWord && m_Prefix == rhs.m_Prefix && m_Postfix == rhs.m_Postfix &&
                 m_Keyword == rhs.m_Keyword && m_NumericOp == rhs.m_NumericOp
             ? TRUE
             : FALSE;
}

// Looks for each word as a plain substring, so an anchor may match inside a longer word. A key
// made of separators alone has no words and counts as not found.
int CPosEventRule::SearchToken(const std::string& source, const std::string& key, int stringstart, int dir) {
  QvStrings words;
  QvString(key).Token(words, kSeparators);
  if (words.empty() || stringstart < 0 || static_cast<size_t>(stringstart) > source.size()) return -1;
  size_t first = 0, previous = static_cast<size_t>(stringstart), previousEnd = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    const size_t at = source.find(words[i], previous);
    if (at == std::string::npos) return -1;
    if (i > 0) {
      // One further word may stand between two key words, two may not.
      int groups = 0;
      // Counts the spaces that end a further word; the one right after the previous key word is
      // skipped by the + 1. For key "TOTAL DUE", "TOTAL NOW DUE" gives 1 and passes, while "TOTAL
      // A B DUE" gives 2 and fails. A run of several spaces adds nothing.
      for (size_t j = previousEnd + 1; j < at; ++j) {
        if (source[j] == ' ' && source[j - 1] != ' ') ++groups;
      }
      if (groups > 1) return -1;
    } else {
      first = at;
    }
    previous = at;
    previousEnd = at + words[i].size();
  }
  if (dir == 0) return static_cast<int>(first);
  if (dir == 1) return static_cast<int>(previousEnd);
  return -1;
}

bool CPosEventRule::GetNextTarget(const Scan& scan, int& start, int& end, int* from, int* to,
                                  std::string* number) const {
  const std::string& text = scan.text;
  const int len = static_cast<int>(text.size());
  const bool hasPrefix = !scan.prefix.empty(), hasPostfix = !scan.postfix.empty();
  const bool numeric = m_RuleType == PosEventRuleType_Numeric;
  const int s = start, e = end;
  int begin = 0, finish = len;
  // A prefix is searched forwards from start. With a postfix as well, the postfix must begin at
  // least one character after the prefix ends; an empty window returns false, which ends the whole
  // evaluation.
  if (hasPrefix) {
    const int afterPrefix = SearchToken(text, scan.prefix, s, 1);
    start = afterPrefix;
    if (afterPrefix < 0) return false;
    begin = afterPrefix;
    if (hasPostfix) {
      finish = SearchToken(text, scan.postfix, afterPrefix, 0);
      end = finish;
      if (finish <= afterPrefix) return false;
    } else {
      finish = e;
      if (finish <= begin) return false;
    }
  } else if (hasPostfix) {
    // In the reversed text the end of the match is the start of the postfix. For "5 USD" with
    // postfix "USD" the search in "DSU 5" returns 3, so finish is 5 - 3 = 2 and the target is "5
    // ".
    const int r = SearchToken(scan.reversed, scan.reversedPostfix, len - e, 1);
    finish = r < 0 ? -1 : len - r;
    end = finish;
    if (finish < s || finish > e || finish == s) return false;
    begin = s;
  } else if (len == 0) {
    // Without anchors the whole text is the target, but an empty text has none, so even a rule
    // with an empty keyword does not fire on it.
    return false;
  }

  // Skips to the first numeric character after the prefix. For "total: $1,234.50" with prefix
  // "total:" the blank and the dollar sign are passed over, the run is "1,234.50", and number ends
  // up as "1234.50".
  if (numeric && hasPrefix) {
    int k = begin;
    while (k < finish && !IsNumeric(text[k])) ++k;
    if (k == finish) return false;
    int n = 0;
    while (k + n < len && n < finish - begin && IsNumeric(text[k + n])) ++n;
    start = k;
    end = k + n;
    begin = k;
    finish = k + n;
  } else if (numeric && hasPostfix) {
    // Before a postfix the nearest number is the last one, so the run is found from its right end.
    // end then moves to the start of that number, which makes the next pass look for a postfix
    // further left.
    int last = finish - 1;
    while (last >= begin && !IsNumeric(text[last])) --last;
    if (last < begin) return false;
    int first = last;
    while (first > begin && IsNumeric(text[first - 1])) --first;
    end = first;
    begin = first;
    finish = last + 1;
  }
  *from = begin;
  *to = finish;
  if (numeric) {
    number->assign(text, static_cast<size_t>(begin), static_cast<size_t>(finish - begin));
    // Thousands separators.
    if (hasPrefix || hasPostfix) number->erase(std::remove(number->begin(), number->end(), ','), number->end());
  }
  return true;
}

// A sign counts as well as a point, so "-5" takes the double path although it is whole.
BOOL CPosEventRule::IsFloatString(const std::string& value) {
  return value.find_first_of(kDecimalMarkers) != std::string::npos ? TRUE : FALSE;
}

BOOL CPosEventRule::Evaluate(const Scan& scan, int from, int to) const {
  const std::string& key = scan.keyword;
  const size_t klen = key.size();
  const size_t f = static_cast<size_t>(from), t = static_cast<size_t>(to);
  if (!m_bMatchWholeWord) {
    // Without whole-word matching, an empty keyword makes every target fire, so such a rule only
    // tests that its anchors are present.
    if (key.empty()) return TRUE;
    // The first occurrence also ends first, so if it does not fit before t, no later one does. In
    // "ab cd cd" the key "cd" starts at 3 and needs t to be at least 5.
    if (f == 0) return scan.firstKeyword != std::string::npos && scan.firstKeyword + klen <= t ? TRUE : FALSE;
    return std::string_view(scan.folded).substr(f, t - f).find(key) != std::string_view::npos ? TRUE : FALSE;
  }
  // A run between separators never contains one, so such a key could not equal any word.
  if (key.empty() || key.find_first_of(kSeparators) != std::string::npos) return FALSE;
  if (f == 0) {
    // A whole word of the text before the target's end, or the word the
    // target's end cuts.
    if (scan.firstKeywordWordEnd != std::string::npos && scan.firstKeywordWordEnd <= t) return TRUE;
    // Covers a word cut short by the postfix. In "cashier" with postfix "ier" the target is
    // "cash", which FirstWordEnd cannot report because the full word is "cashier".
    return t >= klen && scan.folded.compare(t - klen, klen, key) == 0 &&
                   (t == klen || IsSeparator(scan.folded[t - klen - 1]))
               ? TRUE
               : FALSE;
  }
  // Words are bounded by the target as well as by separators, so the rest of a word after the
  // prefix counts as a whole word.
  size_t a = f;
  while (a < t) {
    while (a < t && IsSeparator(scan.folded[a])) ++a;
    size_t b = a;
    while (b < t && !IsSeparator(scan.folded[b])) ++b;
    if (b - a == klen && scan.folded.compare(a, klen, key) == 0) return TRUE;
    a = b;
  }
  return FALSE;
}

BOOL CPosEventRule::Evaluate(double value) const {
  const double threshold = IsFloatString(m_Keyword) ? strtod(m_Keyword.c_str(), nullptr)
                                                    : static_cast<double>(strtol(m_Keyword.c_str(), nullptr, 10));
  const std::string& op = m_NumericOp;
  if (op == ">") return value > threshold;
  if (op == "<") return value < threshold;
  if (op == "=") return value == threshold;
  if (op == ">=") return value >= threshold;
  if (op == "<=") return value <= threshold;
  if (op == "!=") return value != threshold;
  return FALSE;
}

BOOL CPosEventRule::Evaluate(long value) const {
  // A threshold such as "10.5" would be read as 10 by strtol, and a value of 10 would then count
  // as equal, so the comparison moves to double.
  if (IsFloatString(m_Keyword)) return Evaluate(static_cast<double>(value));
  const long threshold = strtol(m_Keyword.c_str(), nullptr, 10);
  const std::string& op = m_NumericOp;
  if (op == ">") return value > threshold;
  if (op == "<") return value < threshold;
  if (op == "=") return value == threshold;
  if (op == ">=") return value >= threshold;
  if (op == "<=") return value <= threshold;
  if (op == "!=") return value != threshold;
  return FALSE;
}

void CPosEventRule::GetDetectedEventDesc(PosEventRuleType ruleType, const QvString& key, BOOL bHasPrefix,
                                         BOOL bHasPostfix, QvString& desc) const {
  // Clearing here also drops the values that earlier passes added without firing. A numeric rule
  // without anchors leaves desc empty, and the caller appends the detected value.
  desc.clear();
  const bool text = ruleType == PosEventRuleType_Text;
  if (!text && ruleType != PosEventRuleType_Numeric) return;
  const char* what = text ? "Keyword" : "Numeric value";
  if (bHasPrefix && bHasPostfix) {
    desc.Format("%s \"%s\" between \"%s\" and \"%s\" is detected!", what, key.c_str(), m_Prefix.c_str(),
                m_Postfix.c_str());
  } else if (bHasPrefix) {
    desc.Format("%s \"%s\" after \"%s\" is detected!", what, key.c_str(), m_Prefix.c_str());
  } else if (bHasPostfix) {
    desc.Format("%s \"%s\" before \"%s\" is detected!", what, key.c_str(), m_Postfix.c_str());
  } else if (text) {
    desc.Format("Keyword \"%s\" is detected!", key.c_str());
  }
}

BOOL CPosEventRule::RuleEvaluation(QvString data, QvString& desc) const {
  desc.clear();
  const bool text = m_RuleType == PosEventRuleType_Text;
  if (!text && m_RuleType != PosEventRuleType_Numeric) return FALSE;
  const BOOL hasPrefix = m_Prefix.empty() ? FALSE : TRUE, hasPostfix = m_Postfix.empty() ? FALSE : TRUE;

  Scan scan;
  if (text) {
    // In a text rule the anchors keep their case and must match exactly, whatever m_bMatchCase
    // says; the flag affects only folded and keyword.
    scan.text = data;
    scan.prefix = m_Prefix;
    scan.postfix = m_Postfix;
    scan.folded = m_bMatchCase ? scan.text : Lower(scan.text);
    scan.keyword = m_bMatchCase ? std::string(m_Keyword) : Lower(m_Keyword);
    if (!scan.keyword.empty()) {
      scan.firstKeyword = scan.folded.find(scan.keyword);
      scan.firstKeywordWordEnd = FirstWordEnd(scan.folded, scan.keyword);
    }
  } else {
    scan.text = Lower(data);
    scan.prefix = Lower(m_Prefix);
    scan.postfix = Lower(m_Postfix);
  }
  if (!hasPrefix && hasPostfix) {
    scan.reversed = Reversed(scan.text);
    scan.reversedPostfix = Reversed(scan.postfix);
  }

  const int len = static_cast<int>(scan.text.size());
  int start = 0, end = len;
  BOOL fired = FALSE;
  // Example: prefix "Total", operator ">", threshold 7, text "Total 5 Total 9". The first pass
  // reads 5 and sets end to 7, the second starts at 8, reads 9 and fires.
  do {
    int from = 0, to = 0;
    std::string number;
    if (!GetNextTarget(scan, start, end, &from, &to, &number)) break;
    if (text) {
      if (Evaluate(scan, from, to)) {
        fired = TRUE;
        GetDetectedEventDesc(PosEventRuleType_Text, m_Keyword, hasPrefix, hasPostfix, desc);
      }
    } else if (IsFloatString(number)) {
      const double value = strtod(number.c_str(), nullptr);
      if (Evaluate(value)) {
        fired = TRUE;
        GetDetectedEventDesc(PosEventRuleType_Numeric, number, hasPrefix, hasPostfix, desc);
        QvString detected;
        detected.Format("Detected value \"%.2f\"  %s %s!", value, m_NumericOp.c_str(), m_Keyword.c_str());
        desc += detected;
      }
    } else {
      const long value = strtol(number.c_str(), nullptr, 10);
      if (Evaluate(value)) {
        fired = TRUE;
        GetDetectedEventDesc(PosEventRuleType_Numeric, number, hasPrefix, hasPostfix, desc);
      }
      QvString detected;
      // A minus sign would have made number a float string, so value is not negative here and the
      // cast keeps it.
      detected.Format(" Detected value \"%lu\"  %s %s", static_cast<unsigned long>(value), m_NumericOp.c_str(),
                      m_Keyword.c_str());
      desc += detected;
    }
    // A postfix alone is looked for backwards: the next pass finds an
    // earlier one. Otherwise the next pass looks after this target.
    if (hasPostfix && !hasPrefix) {
      // Shrinking end on each pass guarantees that the loop finishes. If end reaches -1, len - end
      // lies past the text and SearchToken reports no match.
      end -= 1;
      start = 0;
    } else {
      // For a text rule without a postfix end is still len, so start passes len and the loop stops
      // after one pass.
      start = end + 1;
      end = len;
    }
  } while (start < len && !fired);
  return fired;
}
