/*
 * Pins down how QvString treats embedded zero bytes, number conversion, formatting, splitting and
 * in-place edits. Each test builds its own strings, so none depends on another; within a test,
 * later checks reuse strings that earlier steps changed.
 */
#include "base/QvString_linux.h"

#include <gtest/gtest.h>

namespace {

TEST(QvString, CopyStopsAtNulButAppendTakesAll) {
  QvString withNul(std::string("ab\0cd", 5));
  EXPECT_EQ(withNul.size(), 2u);

  QvString raw;
  raw.append("ab\0cd", 5);
  QvString copy(raw);
  EXPECT_EQ(copy, "ab");
  QvString assigned;
  assigned = raw;
  EXPECT_EQ(assigned.size(), 2u);

  QvString appended("x");
  appended += raw;
  // One byte plus all five of raw; the zero byte sits at index 3, so "cd" starts at 4.
  EXPECT_EQ(appended.size(), 6u);
  EXPECT_EQ(appended.substr(4), "cd");

  // The left operand is cut at its zero byte before "z" is added, unlike with +=.
  QvString plus = raw + "z";
  EXPECT_EQ(plus, "abz");
}

TEST(QvString, NumbersAndConstruction) {
  EXPECT_EQ(QvString(-17), "-17");
  EXPECT_EQ(QvString(1.5f), "1.500000");
  EXPECT_EQ(QvString(" 42 ").AsInt(), 42);
  EXPECT_EQ(QvString("12abc").AsInt(), 12);
  EXPECT_EQ(QvString("-1").AsUInt(), 4294967295u);
  EXPECT_FLOAT_EQ(QvString("2.5kbps").AsFloat(), 2.5f);
}

TEST(QvString, FormatKeepsEveryCharacterAndMayReadItself) {
  QvString s;
  EXPECT_EQ(s.Format("%d-%s", 7, "x"), "7-x");
  std::string big(5000, 'q');
  s.Format("<%s>", big.c_str());
  EXPECT_EQ(s.size(), 5002u);
  s = "abc";
  // The arguments point into s itself, so its old text must stay readable until formatting is
  // done.
  s.Format("%s%s", s.c_str(), s.c_str());
  EXPECT_EQ(s, "abcabc");
}

struct TokenCase {
  const char* text;
  const char* sep;
  std::vector<std::string> pieces;
};

TEST(QvString, TokenTable) {
  const TokenCase cases[] = {
      {"a,,b;c", ",;", {"a", "b", "c"}},        {",,,", ",", {}}, {"abc", ",", {"abc"}}, {"", ",", {}},
      {" lead trail ", " ", {"lead", "trail"}},
  };
  for (const TokenCase& c : cases) {
    // The stale entry must vanish, even when the text yields no pieces.
    QvStrings out = {QvString("stale")};
    QvString(c.text).Token(out, c.sep);
    std::vector<std::string> got(out.begin(), out.end());
    EXPECT_EQ(got, c.pieces) << "text \"" << c.text << "\"";
  }
}

TEST(QvString, Editing) {
  QvString s("abc \t \t");
  EXPECT_EQ(s.EraseTail(" \t"), 4);
  EXPECT_EQ(s, "abc");
  QvString empty;
  EXPECT_EQ(empty.EraseTail(" "), 0);
  // The argument is a set of characters: the lone final "\r" goes too, not just whole "\r\n"
  // pairs.
  QvString line("x\r\n\r");
  line.EraseTail("\r\n");
  EXPECT_EQ(line, "x");

  QvString r("aab");
  r.Remove('a');
  EXPECT_EQ(r, "b");
  QvString spaced(" x  y ");
  spaced.Remove(' ');
  EXPECT_EQ(spaced, "xy");
  spaced.Remove('z');
  EXPECT_EQ(spaced, "xy");

  QvString rev("abc");
  rev.MakeReverse();
  EXPECT_EQ(rev, "cba");
  empty.MakeReverse();
  EXPECT_TRUE(empty.empty());

  QvString mixed("MiXeD1");
  mixed.ToUpper();
  EXPECT_EQ(mixed, "MIXED1");
  mixed.ToLower();
  EXPECT_EQ(mixed, "mixed1");
}

}  // namespace
