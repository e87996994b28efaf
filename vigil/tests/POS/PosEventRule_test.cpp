// POS event rules: keyword and numeric rules with their anchors, the exact
// sentences they describe a detection with, bad fields that never fire, and
// long texts evaluated in linear time.
#include <gtest/gtest.h>

#include <string>

#include "POS/PosEventRule.h"
#include "support/CpuClock.h"

namespace {

// Builds POS event rules field by field, runs them over receipt texts with RuleEvaluation, and
// compares the returned flag and usually the description it writes. Rule makes a complete rule in
// one expression, so the case tables can hold ready rules. A wide table covers keywords, anchors
// and numbers, and further tests cover operators at their thresholds, word edges next to
// postfixes, CPU time on megabyte texts and the equality operator. The tests share these helpers
// but no state, so their order does not matter.
CPosEventRule Rule(long type, const char* prefix, const char* postfix, const char* keyword, const char* op = "",
                   BOOL matchCase = FALSE, BOOL wholeWord = FALSE) {
  CPosEventRule r;
  r.m_RuleType = type;
  r.m_Prefix = prefix;
  r.m_Postfix = postfix;
  r.m_Keyword = keyword;
  r.m_NumericOp = op;
  r.m_bMatchCase = matchCase;
  r.m_bMatchWholeWord = wholeWord;
  return r;
}

constexpr long kText = PosEventRuleType_Text;
constexpr long kNumeric = PosEventRuleType_Numeric;

// The description is not a sign of detection. A whole-number comparison that fails returns false
// yet leaves its text: 1500 against > 2000 gives the "Detected value" part without the sentence
// before it. The failed negative comparison, -5 != -5, leaves an empty string.
TEST(PosEventRuleTest, RulesFireAndDescribeWhatTheyDetected) {
  struct Case {
    const char* name;
    CPosEventRule rule;
    const char* text;
    bool fires;
    // Compared exactly, blanks included, on rows that do not fire as well.
    const char* desc;
  };
  // Whole numbers and decimal or negative values are described in two forms: 150 > 100 puts a
  // blank before "Detected" and ends at the threshold, while 1234.50 > 100 has no blank there and
  // ends in an exclamation mark. With just a postfix, the last one is tried first, so 7 stands
  // before 5 when neither fires. When an earlier postfix does fire, the failed attempt at 7 is
  // gone from the text. Without anchors the number is read at the start of the text, so "ITEMS 12"
  // counts as 0.
  const Case cases[] = {
      {"keyword, any case", Rule(kText, "", "", "void"), "VOID ITEM 3", true, "Keyword \"void\" is detected!"},
      {"keyword, match case", Rule(kText, "", "", "void", "", TRUE), "VOID ITEM 3", false, ""},
      {"whole word, part of one", Rule(kText, "", "", "void", "", FALSE, TRUE), "VOIDED", false, ""},
      {"whole word before a full stop", Rule(kText, "", "", "void", "", FALSE, TRUE), "ITEM VOID.", true,
       "Keyword \"void\" is detected!"},
      {"part of a word", Rule(kText, "", "", "void"), "VOIDED", true, "Keyword \"void\" is detected!"},
      {"text prefix, same case", Rule(kText, "Total", "", "x"), "Total x", true,
       "Keyword \"x\" after \"Total\" is detected!"},
      {"text prefix, other case", Rule(kText, "Total", "", "x"), "TOTAL x", false, ""},
      {"text between", Rule(kText, "[", "]", "void"), "ITEM [VOID] END", true,
       "Keyword \"void\" between \"[\" and \"]\" is detected!"},
      {"text postfix, other case", Rule(kText, "", "END", "void"), "VOID end", false, ""},
      {"text postfix", Rule(kText, "", "END", "void"), "VOID END", true,
       "Keyword \"void\" before \"END\" is detected!"},
      {"decimal after prefix", Rule(kNumeric, "TOTAL", "", "100", ">"), "TOTAL 1,234.50", true,
       "Numeric value \"1234.50\" after \"TOTAL\" is detected!Detected value \"1234.50\"  > 100!"},
      {"whole number below", Rule(kNumeric, "TOTAL", "", "2000", ">"), "TOTAL 1500", false,
       " Detected value \"1500\"  > 2000"},
      {"numeric prefix in any case", Rule(kNumeric, "total", "", "100", ">"), "TOTAL 150", true,
       "Numeric value \"150\" after \"total\" is detected! Detected value \"150\"  > 100"},
      {"two-word prefix", Rule(kNumeric, "GRAND TOTAL", "", "1", ">"), "GRAND TOTAL 5", true,
       "Numeric value \"5\" after \"GRAND TOTAL\" is detected! Detected value \"5\"  > 1"},
      {"two blanks between", Rule(kNumeric, "GRAND TOTAL", "", "1", ">"), "GRAND  TOTAL 5", true,
       "Numeric value \"5\" after \"GRAND TOTAL\" is detected! Detected value \"5\"  > 1"},
      {"one word between", Rule(kNumeric, "GRAND TOTAL", "", "1", ">"), "GRAND X TOTAL 5", true,
       "Numeric value \"5\" after \"GRAND TOTAL\" is detected! Detected value \"5\"  > 1"},
      {"two words between", Rule(kNumeric, "GRAND TOTAL", "", "1", ">"), "GRAND X Y TOTAL 5", false, ""},
      {"last postfix fires", Rule(kNumeric, "", "EUR", "6", ">"), "A 5 EUR B 7 EUR", true,
       "Numeric value \"7\" before \"EUR\" is detected! Detected value \"7\"  > 6"},
      {"earlier postfix fires", Rule(kNumeric, "", "EUR", "6", "<"), "A 5 EUR B 7 EUR", true,
       "Numeric value \"5\" before \"EUR\" is detected! Detected value \"5\"  < 6"},
      {"no postfix fires", Rule(kNumeric, "", "EUR", "10", ">"), "A 5 EUR B 7 EUR", false,
       " Detected value \"7\"  > 10 Detected value \"5\"  > 10"},
      {"numeric between", Rule(kNumeric, "TOTAL", "EUR", "3", ">="), "TOTAL: 3 EUR", true,
       "Numeric value \"3\" between \"TOTAL\" and \"EUR\" is detected! Detected value \"3\"  >= 3"},
      {"no anchors, number first", Rule(kNumeric, "", "", "12", "="), "12 ITEMS", true, " Detected value \"12\"  = 12"},
      {"no anchors, word first", Rule(kNumeric, "", "", "0", "="), "ITEMS 12", true, " Detected value \"0\"  = 0"},
      {"negative threshold and value", Rule(kNumeric, "CHANGE", "", "-5", ">"), "CHANGE -3", true,
       "Numeric value \"-3\" after \"CHANGE\" is detected!Detected value \"-3.00\"  > -5!"},
      {"not equal", Rule(kNumeric, "CHANGE", "", "-5", "!="), "CHANGE -5", false, ""},
      {"threshold read up to its comma", Rule(kNumeric, "TOTAL", "", "1,234.50", ">"), "TOTAL 2", true,
       "Numeric value \"2\" after \"TOTAL\" is detected! Detected value \"2\"  > 1,234.50"},
      {"threshold not a number", Rule(kNumeric, "TOTAL", "", "abc", ">"), "TOTAL 1", true,
       "Numeric value \"1\" after \"TOTAL\" is detected! Detected value \"1\"  > abc"},
      {"operator with a blank", Rule(kNumeric, "TOTAL", "", "100", " >"), "TOTAL 150", false,
       " Detected value \"150\"   > 100"},
      {"operator =>", Rule(kNumeric, "TOTAL", "", "100", "=>"), "TOTAL 150", false, " Detected value \"150\"  => 100"},
      {"no number after the prefix", Rule(kNumeric, "TOTAL", "", "1", ">"), "TOTAL none", false, ""},
      {"type missing", Rule(-1, "", "", "void"), "VOID", false, ""},
      {"external rule", Rule(PosEventRuleType_ExternalRule, "", "", "void"), "VOID", false, ""},
      {"prefix never found", Rule(kText, "CASH", "", "void"), "VOID", false, ""},
      {"postfix never found", Rule(kNumeric, "", "USD", "1", ">"), "5 EUR", false, ""},
      {"keyword of separators", Rule(kText, "", "", ", "), "A, B", true, "Keyword \", \" is detected!"},
      {"whole word of separators", Rule(kText, "", "", ", ", "", FALSE, TRUE), "A, B", false, ""},
      {"prefix of separators", Rule(kText, ", .", "", "a"), "a, . a", false, ""},
      {"empty keyword", Rule(kText, "", "", ""), "anything", true, "Keyword \"\" is detected!"},
      {"empty text", Rule(kText, "", "", ""), "", false, ""},
      {"quotes and semicolons", Rule(kText, "", "", "'x\";"), "A 'X\"; B", true, "Keyword \"'x\";\" is detected!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old content shows that RuleEvaluation clears the string itself: a row expecting "" would
    // otherwise find "stale".
    QvString desc = "stale";
    // RuleEvaluation gives a BOOL, where any nonzero value means true, so it is reduced to a bool
    // before it is compared with fires.
    EXPECT_EQ(c.fires, c.rule.RuleEvaluation(c.text, desc) != FALSE);
    // The std::string makes this a comparison of contents; two char pointers would be compared by
    // address.
    EXPECT_EQ(c.desc, std::string(desc));
  }
}

// Crosses three kinds of operands with six operators and three values, 54 evaluations in all.
TEST(PosEventRuleTest, EachOperatorAtAndBesideItsThreshold) {
  // Values just below, at and just above the threshold, compared as two
  // whole numbers, as a decimal value, and against a decimal threshold.
  struct Kind {
    const char* name;
    const char* threshold;
    // The order below, at, above must hold, as the digits of Op::fires are matched by position.
    const char* values[3];
  } const kinds[] = {
      {"whole numbers", "100", {"TOTAL 99", "TOTAL 100", "TOTAL 101"}},
      {"decimal value", "100", {"TOTAL 99.5", "TOTAL 100.0", "TOTAL 100.5"}},
      {"decimal threshold", "100.0", {"TOTAL 99", "TOTAL 100", "TOTAL 101"}},
  };
  // Which of below, at and above fire.
  struct Op {
    const char* op;
    // One digit for each value of a Kind, so "011" for >= says that 99 stays silent while 100 and
    // 101 fire.
    const char* fires;
  } const ops[] = {{">", "001"}, {"<", "100"}, {"=", "010"}, {">=", "011"}, {"<=", "110"}, {"!=", "101"}};
  for (const Kind& k : kinds) {
    for (const Op& o : ops) {
      // Gathering three results before comparing shows the whole pattern in a failure: 001 where
      // 011 was expected points at the equal case.
      std::string fired;
      for (const char* text : k.values) {
        QvString desc;
        fired += Rule(kNumeric, "TOTAL", "", k.threshold, o.op).RuleEvaluation(text, desc) ? '1' : '0';
      }
      EXPECT_EQ(o.fires, fired) << k.name << ", " << o.op;
    }
  }
}

TEST(PosEventRuleTest, WholeWordsAtTheEdgesOfShrinkingTargets) {
  // The postfix alone is found backwards; each earlier target is a shorter
  // start of the text, and the word the target's end cuts counts.
  const CPosEventRule whole = Rule(kText, "", "EUR", "vo", "", FALSE, TRUE);
  QvString desc;
  // The last EUR gives the target "VOEUR VOID ", where "vo" is just part of longer words. The EUR
  // inside VOEUR then gives the target "VO", whose end counts as a word edge, so the rule fires.
  EXPECT_TRUE(whole.RuleEvaluation("VOEUR VOID EUR", desc));
  EXPECT_EQ("Keyword \"vo\" before \"EUR\" is detected!", std::string(desc));
  // Cutting at the first EUR leaves "XVO" here, and the X before the keyword still makes it part
  // of a word.
  EXPECT_FALSE(whole.RuleEvaluation("XVOEUR VOID EUR", desc));
  EXPECT_TRUE(whole.RuleEvaluation("VO, X EUR", desc));
  const CPosEventRule part = Rule(kText, "", "EUR", "void");
  // The targets are "VOI EUR D " and "VOI ". Neither holds "void", because the pieces around a
  // postfix are not joined.
  EXPECT_FALSE(part.RuleEvaluation("VOI EUR D EUR", desc));
  EXPECT_TRUE(part.RuleEvaluation("A EUR VOID EUR", desc));
  const CPosEventRule between = Rule(kText, "<", ">", "void", "", FALSE, TRUE);
  // The free-standing "void" lies outside both bracket pairs, so the target cannot run from the
  // first "<" to the last ">".
  EXPECT_FALSE(between.RuleEvaluation("<VOIDED> void <X>", desc));
  // The first pair fails on VOIDED and the search goes on to the second, which holds the whole
  // word.
  EXPECT_TRUE(between.RuleEvaluation("<VOIDED> void <X VOID>", desc));
}

TEST(PosEventRuleTest, MegabyteTextsTakeLinearTime) {
  // Stops at the first length of at least 1,048,576 characters: "EUR " is added 262,144 times. The
  // piece must not be empty, or the loop would not end.
  auto repeat = [](const std::string& piece) {
    std::string s;
    while (s.size() < (1u << 20)) s += piece;
    return s;
  };
  struct Case {
    const char* name;
    CPosEventRule rule;
    std::string text;
    bool fires;
  };
  // Rows that do not fire force a search of the whole text. The two that fire have their match in
  // the last few bytes, which also shows that long texts are not cut short.
  const Case cases[] = {
      {"text between", Rule(kText, "[", "]", "void"), repeat("[A] x "), false},
      {"text before postfixes", Rule(kText, "", "EUR", "void"), repeat("EUR "), false},
      {"whole word before postfixes", Rule(kText, "", "EUR", "void", "", FALSE, TRUE), repeat("x EUR "), false},
      {"numbers after prefixes", Rule(kNumeric, "TOTAL", "", "1000", ">"), repeat("TOTAL 5 "), false},
      {"numbers before postfixes", Rule(kNumeric, "", "EUR", "1000", ">"), repeat("5 EUR "), false},
      {"prefix without numbers", Rule(kNumeric, "TOTAL", "", "1", ">"), repeat("TOTAL x ") + "TOTAL 5", true},
      {"last of many", Rule(kText, "", "", "needle"), repeat("hay ") + "NEEDLE", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QvString desc;
    // Read after the table is built, so making the long texts is not counted.
    const double start = vigiltest::ThreadCpuSeconds();
    EXPECT_EQ(c.fires, c.rule.RuleEvaluation(c.text, desc) != FALSE);
    // Quadratic work would take hours; a linear pass well under a second.
    // CPU time, as a loaded machine stretches the clock but not the work.
    EXPECT_LT(vigiltest::ThreadCpuSeconds() - start, 20.0);
  }
}

TEST(PosEventRuleTest, EqualityLeavesTheLibraryNameOut) {
  // These values must differ from the ones the switch below assigns. Match case starts as TRUE and
  // whole word as FALSE so that both assignments are real changes.
  CPosEventRule a = Rule(kNumeric, "TOTAL", "EUR", "100", ">", TRUE, FALSE);
  CPosEventRule b = a;
  b.m_ExternalDLL = "other.so";
  EXPECT_TRUE(a == b);
  // Covers cases 0 to 5 and the default. A new case needs a higher bound as well, or it would not
  // run.
  for (int field = 0; field < 7; ++field) {
    // A fresh copy keeps the difference to one field; changes carried over from earlier passes
    // would hide a field that the operator ignores.
    CPosEventRule c = a;
    switch (field) {
      case 0: c.m_RuleType = kText; break;
      // Differs in case alone, so equality is stricter than numeric matching, which finds the
      // prefix "total" in "TOTAL 150".
      case 1: c.m_Prefix = "total"; break;
      case 2: c.m_Postfix = "eur"; break;
      case 3: c.m_Keyword = "101"; break;
      case 4: c.m_bMatchCase = FALSE; break;
      case 5: c.m_bMatchWholeWord = TRUE; break;
      default: c.m_NumericOp = ">="; break;
    }
    EXPECT_FALSE(a == c) << field;
  }
}

}  // namespace
