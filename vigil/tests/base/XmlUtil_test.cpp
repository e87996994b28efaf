/*
 * Drives CXmlUtil, which keeps a document and a cursor on one of its elements: CreateChild and
 * OpenChild move the cursor down, GoToParent and GoToRoot move it back, and the Set and Query
 * calls work on the children of the element under it. Values pass through Save and Load on files
 * below a temporary root owned by the fixture. Refusals are checked from three sides: the result
 * code, the untouched output arguments, and the number of lines in the assertion log. The last
 * tests cover foreign files, nesting depth and a reader that runs against a busy writer.
 */
#include "base/XmlUtil.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/QvAssert.h"
#include "support/TestRoot.h"

namespace {

using vigiltest::CTestRoot;
using vigiltest::ReadFile;
using vigiltest::WriteFile;

class XmlUtilTest : public ::testing::Test {
 protected:
  std::string File(const std::string& name) { return m_root.Path("/etc/nvr/") + name; }
  // Counts newlines in the assertion log. Tests take the count before and after a call, so lines
  // logged earlier do not matter.
  static size_t AssertLines() {
    std::string log = ReadFile(QvAssertLogPath());
    return static_cast<size_t>(std::count(log.begin(), log.end(), '\n'));
  }
  // xmllint's verdict on a file; skips without the tool.
  static bool WellFormed(const std::string& path) {
    return vigiltest::RunCommand("xmllint --noout '" + path + "' 2>/dev/null") == 0;
  }
  CTestRoot m_root;
};

// Name of the element under the cursor. The tests use it to prove that a failed call has not moved
// the cursor.
std::string CursorName(CXmlUtil& xml) {
  char name[256] = "";
  EXPECT_EQ(xml.GetName(name), XMLUTIL_OK);
  return name;
}

TEST_F(XmlUtilTest, LoadResultCodes) {
  ASSERT_TRUE(WriteFile(File("good.xml"), "<?xml version=\"1.0\"?>\n<Patrol><Speed>3</Speed></Patrol>\n"));
  ASSERT_TRUE(WriteFile(File("broken.xml"), "<a><b></a>"));
  ASSERT_TRUE(WriteFile(File("empty.xml"), ""));
  ASSERT_TRUE(WriteFile(File("cut.xml"), "<?xml version=\"1.0\"?>\n<Patrol><Speed>3</Sp"));
  // The explicit length of 11 keeps the leading zero byte in the string; built from the bare
  // literal it would end there and repeat the empty.xml case.
  ASSERT_TRUE(WriteFile(File("junk.xml"), std::string("\x00\xff\xfe<a>\x01</a>", 11)));
  ASSERT_TRUE(WriteFile(File("twoRoots.xml"), "<a/><b/>"));
  // 0xc3 announces a two-byte UTF-8 sequence, but 0x28 is no continuation byte.
  ASSERT_TRUE(WriteFile(File("badUtf8.xml"), "<a>\xc3\x28</a>"));
  // A directory with the right name exists but is no file to read, and counts as not found.
  vigiltest::MakeDirs(File("folder.xml"));
  struct Case {
    const char* name;
    LONG code;
  } const cases[] = {
      {"good.xml", XMLUTIL_OK},
      {"missing.xml", XMLUTIL_FILE_NOT_FOUND},
      {"folder.xml", XMLUTIL_FILE_NOT_FOUND},
      {"broken.xml", XMLUTIL_FILE_INVALID},
      {"empty.xml", XMLUTIL_FILE_INVALID},
      {"cut.xml", XMLUTIL_FILE_INVALID},
      {"junk.xml", XMLUTIL_FILE_INVALID},
      {"twoRoots.xml", XMLUTIL_FILE_INVALID},
      {"badUtf8.xml", XMLUTIL_FILE_INVALID},
  };
  for (const Case& c : cases) {
    CXmlUtil xml;
    // Gives the object a document before the load, so that the failing cases can show it is gone
    // afterwards.
    ASSERT_EQ(xml.CreateChild("Old"), XMLUTIL_OK);
    EXPECT_EQ(xml.Load(File(c.name).c_str()), c.code) << c.name;
    DWORD speed = 0;
    if (c.code == XMLUTIL_OK) {
      EXPECT_EQ(CursorName(xml), "Patrol");
      EXPECT_EQ(xml.QueryDWORDValue("Speed", speed), XMLUTIL_OK);
      EXPECT_EQ(speed, 3u);
    } else {
      // A failed load leaves no document at all, not the old one.
      EXPECT_EQ(xml.GoToRoot(), XMLUTIL_NOT_FOUND) << c.name;
      EXPECT_EQ(xml.Save(File("out.xml").c_str()), XMLUTIL_FILE_INVALID);
    }
  }
  CXmlUtil xml;
  EXPECT_EQ(xml.Load(nullptr), XMLUTIL_FILE_NOT_FOUND);
  EXPECT_FALSE(vigiltest::FileExists(File("out.xml")));
}

TEST_F(XmlUtilTest, FreshObjectRefusesWithOneAssertionLineEach) {
  CXmlUtil xml;
  QvString text("kept");
  DWORD dw = 7;
  char name[16] = "kept";
  // The lambdas capture nothing and so convert to plain function pointers. They share the same
  // output variables, which lets the checks after the loop prove that none of the eight calls
  // wrote to them.
  struct Step {
    const char* what;
    LONG (*run)(CXmlUtil&, QvString&, DWORD&, char*);
  } const steps[] = {
      {"QueryStringValue", [](CXmlUtil& x, QvString& s, DWORD&, char*) { return x.QueryStringValue("a", s); }},
      {"QueryDWORDValue", [](CXmlUtil& x, QvString&, DWORD& d, char*) { return x.QueryDWORDValue("a", d); }},
      {"SetStringValue", [](CXmlUtil& x, QvString&, DWORD&, char*) { return x.SetStringValue("a", "b"); }},
      {"OpenChild", [](CXmlUtil& x, QvString&, DWORD&, char*) { return x.OpenChild("a"); }},
      {"GoToParent", [](CXmlUtil& x, QvString&, DWORD&, char*) { return x.GoToParent(); }},
      {"GoToRoot", [](CXmlUtil& x, QvString&, DWORD&, char*) { return x.GoToRoot(); }},
      {"GetName", [](CXmlUtil& x, QvString&, DWORD&, char* n) { return x.GetName(n); }},
      {"GetChildCount", [](CXmlUtil& x, QvString&, DWORD& d, char*) { return x.GetChildCount(d); }},
  };
  for (const Step& step : steps) {
    size_t before = AssertLines();
    EXPECT_EQ(step.run(xml, text, dw, name), XMLUTIL_NOT_FOUND) << step.what;
    // Exactly one more line: a refusal must neither pass silently nor be reported twice by nested
    // calls.
    EXPECT_EQ(AssertLines(), before + 1) << step.what;
  }
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(dw, 7u);
  EXPECT_STREQ(name, "kept");
  // Saving without a document differs from the calls above: it fails with its own code, logs
  // nothing and creates no file.
  size_t before = AssertLines();
  EXPECT_EQ(xml.Save(File("fresh.xml").c_str()), XMLUTIL_FILE_INVALID);
  EXPECT_EQ(AssertLines(), before);
  EXPECT_FALSE(vigiltest::FileExists(File("fresh.xml")));
  EXPECT_EQ(xml.PrintAllItem(nullptr), TRUE);
}

TEST_F(XmlUtilTest, CursorMovesAndMissingChildren) {
  CXmlUtil xml;
  ASSERT_EQ(xml.CreateChild("PatrolOpt"), XMLUTIL_OK);  // starts the document
  EXPECT_EQ(CursorName(xml), "PatrolOpt");
  // Adds a Count element below the cursor without entering it, unlike CreateChild. That is why no
  // GoToParent follows here.
  ASSERT_EQ(xml.SetDWORDValue("Count", 2), XMLUTIL_OK);
  for (const char* group : {"Pos00000", "Pos00001"}) {
    ASSERT_EQ(xml.CreateChild(group), XMLUTIL_OK);
    EXPECT_EQ(CursorName(xml), group);
    ASSERT_EQ(xml.SetStringValue("Name", group), XMLUTIL_OK);
    // CreateChild left the cursor inside the new group. Without this step Pos00001 would be
    // created inside Pos00000 and the root would have two children instead of three.
    ASSERT_EQ(xml.GoToParent(), XMLUTIL_OK);
  }
  DWORD count = 0;
  ASSERT_EQ(xml.GetChildCount(count), XMLUTIL_OK);
  // Count, Pos00000 and Pos00001; the Name elements lie one level deeper and are not counted.
  EXPECT_EQ(count, 3u);

  // Same tree again, saved and read back.
  CXmlUtil w;
  ASSERT_EQ(w.CreateChild("PatrolOpt"), XMLUTIL_OK);
  ASSERT_EQ(w.CreateChild("Pos00000"), XMLUTIL_OK);
  ASSERT_EQ(w.SetStringValue("Name", "first"), XMLUTIL_OK);
  ASSERT_EQ(w.GoToParent(), XMLUTIL_OK);
  ASSERT_EQ(w.CreateChild("Pos00001"), XMLUTIL_OK);
  ASSERT_EQ(w.Save(File("patrol.xml").c_str()), XMLUTIL_OK);

  CXmlUtil r;
  ASSERT_EQ(r.Load(File("patrol.xml").c_str()), XMLUTIL_OK);
  EXPECT_EQ(r.OpenChild("missing"), XMLUTIL_NOT_FOUND);
  EXPECT_EQ(CursorName(r), "PatrolOpt");
  // The root has no parent, so the move is refused and the cursor stays where it was.
  EXPECT_EQ(r.GoToParent(), XMLUTIL_NOT_FOUND);
  EXPECT_EQ(CursorName(r), "PatrolOpt");
  ASSERT_EQ(r.OpenChild("Pos00000"), XMLUTIL_OK);
  QvString name;
  EXPECT_EQ(r.QueryStringValue("Name", name), XMLUTIL_OK);
  EXPECT_EQ(name, "first");
  // The cursor is inside Pos00000 here; Pos00001 is its sibling and can be opened only from the
  // root.
  EXPECT_EQ(r.GoToRoot(), XMLUTIL_OK);
  ASSERT_EQ(r.OpenChild("Pos00001"), XMLUTIL_OK);
  EXPECT_EQ(r.QueryStringValue("Name", name), XMLUTIL_NOT_FOUND);  // no such child
  EXPECT_EQ(r.GoToRoot(), XMLUTIL_OK);
  EXPECT_EQ(r.QueryStringValue("Pos00001", name), XMLUTIL_NOT_FOUND);  // a child without text
  // Still the value read from Pos00000: both failed queries left the output alone.
  EXPECT_EQ(name, "first");
  EXPECT_EQ(r.PrintAllItem(r.CreateNewXML("x")), FALSE);

  // Bad names are refused, with an assertion line, and add nothing.
  CXmlUtil bad;
  ASSERT_EQ(bad.CreateChild("Root"), XMLUTIL_OK);
  // In turn a blank, a leading digit, no name at all, a markup character, a slash and non-ASCII
  // letters. XML itself would allow the letters of the last one, but here names with them are
  // refused too.
  for (const char* name : {"a b", "1abc", "", "a<b", "x/y", "\xc3\xa9t\xc3\xa9"}) {
    size_t before = AssertLines();
    EXPECT_EQ(bad.CreateChild(name), XMLUTIL_NOT_FOUND) << name;
    EXPECT_EQ(AssertLines(), before + 1) << name;
    EXPECT_EQ(bad.SetStringValue(name, "v"), XMLUTIL_NOT_FOUND) << name;
  }
  EXPECT_EQ(bad.CreateChild(nullptr), XMLUTIL_NOT_FOUND);
  ASSERT_EQ(bad.GetChildCount(count), XMLUTIL_OK);
  // Neither the refused CreateChild calls nor the refused SetStringValue calls left an element
  // behind.
  EXPECT_EQ(count, 0u);
  CXmlUtil badRoot;
  // A bad name cannot start a document either, so the save that follows has nothing to write.
  EXPECT_EQ(badRoot.CreateChild("no root"), XMLUTIL_NOT_FOUND);
  EXPECT_EQ(badRoot.Save(File("none.xml").c_str()), XMLUTIL_FILE_INVALID);
}

TEST_F(XmlUtilTest, DeleteChildRemovesEverySameNamedChildAndKeepsTheCursor) {
  CXmlUtil xml;
  ASSERT_EQ(xml.CreateChild("Replon"), XMLUTIL_OK);
  // The two General elements stand on both sides of Keep, so a removal that stopped at the first
  // match, or skipped an element after erasing one, would leave a count other than 1.
  for (const char* name : {"General", "Keep", "General"}) {
    ASSERT_EQ(xml.CreateChild(name), XMLUTIL_OK);
    ASSERT_EQ(xml.GoToParent(), XMLUTIL_OK);
  }
  EXPECT_EQ(xml.DeleteChild("General"), XMLUTIL_OK);
  EXPECT_EQ(CursorName(xml), "Replon");
  DWORD count = 0;
  ASSERT_EQ(xml.GetChildCount(count), XMLUTIL_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(xml.OpenChild("Keep"), XMLUTIL_OK);
  EXPECT_EQ(xml.GoToParent(), XMLUTIL_OK);
  // With both gone, a second delete reports that it found nothing, which tells it apart from a
  // successful one.
  EXPECT_EQ(xml.DeleteChild("General"), XMLUTIL_NOT_FOUND);
  EXPECT_EQ(xml.DeleteChild(nullptr), XMLUTIL_NOT_FOUND);

  CXmlUtil empty;
  size_t before = AssertLines();
  EXPECT_EQ(empty.DeleteChild("General"), XMLUTIL_NOT_FOUND);
  EXPECT_EQ(AssertLines(), before + 1);
}

TEST_F(XmlUtilTest, ValuesRoundTripThroughFiles) {
  std::string binary;
  // Holds each byte value from 0 to 255 once, so zero bytes and bytes that are not valid text must
  // pass through the binary form.
  for (int i = 0; i < 256; i++) binary += static_cast<char>(i);
  // Each text is a trap for the writer or the parser. "&amp;" must come back as those five
  // characters, and a carriage return must not be folded into a newline, which is what a parser
  // does with a literal one. The word with accents is cut into pieces because a hex escape
  // swallows the hex digits after it: "\xaf" directly followed by c would be read as one longer
  // escape.
  const std::vector<std::string> texts = {
      "",
      "  leading and trailing  ",
      "a & b < c > d \" e ' f",
      "&amp; &lt;tag&gt; &#65; ]]> <![CDATA[x]]>",
      "line1\nline2\r\nline3\r\tend\r",
      "\xc3\xbc"
      "n"
      "\xc3\xaf"
      "c"
      "\xc3\xb6"
      "d"
      "\xc3\xa9 \xe2\x98\x83 \xf0\x9d\x84\x9e",
      std::string(100000, 'x') + "&<>",
  };
  CXmlUtil w;
  ASSERT_EQ(w.CreateChild("Values"), XMLUTIL_OK);
  for (size_t i = 0; i < texts.size(); i++) {
    ASSERT_EQ(w.SetStringValue(("Text" + std::to_string(i)).c_str(), texts[i].c_str()), XMLUTIL_OK) << i;
  }
  ASSERT_EQ(w.SetDWORDValue("DwordMax", 4294967295u), XMLUTIL_OK);
  ASSERT_EQ(w.SetDWORDValue("DwordZero", 0), XMLUTIL_OK);
  ASSERT_EQ(w.SetIntValue("IntMinusOne", -1), XMLUTIL_OK);
  ASSERT_EQ(w.SetIntValue("IntMin", INT_MIN), XMLUTIL_OK);
  ASSERT_EQ(w.SetBOOLValue("Bool", TRUE), XMLUTIL_OK);
  ASSERT_EQ(w.SetValueEx(123u, "ViaEx"), XMLUTIL_OK);
  ASSERT_EQ(w.SetValueEx("ex text", "TextEx"), XMLUTIL_OK);
  ASSERT_EQ(w.SetBinaryValue(reinterpret_cast<BYTE*>(&binary[0]), 256, "Binary"), XMLUTIL_OK);
  // No bytes are a valid value: the element exists, and reading it back below succeeds with size
  // 0.
  ASSERT_EQ(w.SetBinaryValue(nullptr, 0, "EmptyBinary"), XMLUTIL_OK);
  // Lowest byte first, so these eight bytes read as a little-endian integer give
  // 0x1122334455667788.
  BYTE image[8] = {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
  ASSERT_EQ(w.SetBinaryValue(image, 8, "Wide"), XMLUTIL_OK);
  ASSERT_EQ(w.SetStringValue("Replaced", "one"), XMLUTIL_OK);
  // Setting a name that exists replaces its text and does not add a second element.
  ASSERT_EQ(w.SetStringValue("Replaced", "two"), XMLUTIL_OK);
  std::string path = File("PosSetup.xml");
  ASSERT_EQ(w.Save(path.c_str()), XMLUTIL_OK);
  // Asked for first, so that a missing tool is reported as such and not as a malformed file.
  if (vigiltest::HaveTool("xmllint")) {
    EXPECT_TRUE(WellFormed(path)) << ReadFile(path).substr(0, 2000);
  } else {
    ADD_FAILURE() << "xmllint missing (package libxml2-utils)";
  }
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // Only the owner may read or write a saved settings file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  CXmlUtil r;
  ASSERT_EQ(r.Load(path.c_str()), XMLUTIL_OK);
  for (size_t i = 0; i < texts.size(); i++) {
    QvString got;
    ASSERT_EQ(r.QueryStringValue(("Text" + std::to_string(i)).c_str(), got), XMLUTIL_OK) << i;
    // Compared with == inside EXPECT_TRUE so that a mismatch prints at most 80 characters, not the
    // text of 100000.
    EXPECT_TRUE(got == texts[i]) << i << ": " << got.substr(0, 80);
  }
  DWORD dw = 0;
  int n = 0;
  BOOL b = FALSE;
  EXPECT_EQ(r.QueryDWORDValue("DwordMax", dw), XMLUTIL_OK);
  EXPECT_EQ(dw, 4294967295u);
  EXPECT_EQ(r.QueryDWORDValue("DwordZero", dw), XMLUTIL_OK);
  EXPECT_EQ(dw, 0u);
  EXPECT_EQ(r.QueryIntValue("IntMinusOne", n), XMLUTIL_OK);
  EXPECT_EQ(n, -1);
  EXPECT_EQ(r.QueryIntValue("IntMin", n), XMLUTIL_OK);
  EXPECT_EQ(n, INT_MIN);
  EXPECT_EQ(r.QueryBOOLValue("Bool", b), XMLUTIL_OK);
  EXPECT_EQ(b, TRUE);
  EXPECT_EQ(r.QueryDWORDValue("ViaEx", dw), XMLUTIL_OK);
  EXPECT_EQ(dw, 123u);
  char buf[16];
  // The capacity goes in through the pointer; "ex text" needs 8 bytes with its terminator and fits
  // into 16.
  DWORD cap = sizeof(buf);
  EXPECT_EQ(r.QueryStringValueEx(buf, "TextEx", &cap), XMLUTIL_OK);
  EXPECT_STREQ(buf, "ex text");
  std::string back(256, '\0');
  // The size argument works both ways: it enters as the room in the buffer and leaves as the
  // number of bytes decoded.
  DWORD size = 256;
  ASSERT_EQ(r.QueryBinaryValue(reinterpret_cast<BYTE*>(&back[0]), size, "Binary"), XMLUTIL_OK);
  EXPECT_EQ(size, 256u);
  EXPECT_EQ(back, binary);
  // Room for 4 bytes goes in and 0 comes out, so the caller can tell an empty value from a filled
  // one.
  size = 4;
  EXPECT_EQ(r.QueryBinaryValue(image, size, "EmptyBinary"), XMLUTIL_OK);
  EXPECT_EQ(size, 0u);
  ULONGLONG wide = 0;
  EXPECT_EQ(r.QueryValueEx(wide, "Wide"), XMLUTIL_OK);
  EXPECT_EQ(wide, 0x1122334455667788ULL);
  EXPECT_EQ(r.QueryValueEx(wide, 5, "Binary"), XMLUTIL_NOT_FOUND);  // not 8 bytes
  // The form with three arguments takes a fallback. Binary holds 256 bytes and not 8, so the call
  // reports not found and still stores the fallback 5.
  EXPECT_EQ(wide, 5u);
  QvString replaced;
  EXPECT_EQ(r.QueryStringValue("Replaced", replaced), XMLUTIL_OK);
  EXPECT_EQ(replaced, "two");
  // Searches the whole file, with case counting: IntMinusOne does not match, but a new text or tag
  // in this test that contains "one" in small letters would make the check fail.
  EXPECT_EQ(std::string(ReadFile(path)).find("one"), std::string::npos);
}

TEST_F(XmlUtilTest, TextsXmlCannotCarryAreRefused) {
  CXmlUtil xml;
  ASSERT_EQ(xml.CreateChild("Root"), XMLUTIL_OK);
  // In turn: two control characters that XML 1.0 forbids, bytes that never occur in UTF-8, a
  // sequence cut short, an encoded surrogate (U+D800), the noncharacter U+FFFE, and an overlong
  // form of the slash.
  for (const char* text : {"\x01", "a\x1b[0m", "\xff\xfe", "\xc3\x28", "\xed\xa0\x80", "\xef\xbf\xbe", "\xc0\xaf"}) {
    EXPECT_EQ(xml.SetStringValue("Bad", text), XMLUTIL_NOT_FOUND) << text;
  }
  DWORD count = 9;
  ASSERT_EQ(xml.GetChildCount(count), XMLUTIL_OK);
  // The text is refused before an element is made for it; otherwise an empty Bad would be counted.
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(xml.SetStringValue("Null", nullptr), XMLUTIL_NOT_FOUND);
  ASSERT_EQ(xml.SetStringValue("Good", "ok"), XMLUTIL_OK);
  // A refused replacement must not clear or damage the value already stored.
  EXPECT_EQ(xml.SetStringValue("Good", "\x02"), XMLUTIL_NOT_FOUND);
  QvString text;
  EXPECT_EQ(xml.QueryStringValue("Good", text), XMLUTIL_OK);
  EXPECT_EQ(text, "ok");
}

TEST_F(XmlUtilTest, BufferAndNumberEdges) {
  CXmlUtil xml;
  ASSERT_EQ(xml.CreateChild("Root"), XMLUTIL_OK);
  ASSERT_EQ(xml.SetStringValue("Four", "abcd"), XMLUTIL_OK);
  ASSERT_EQ(xml.SetStringValue("Three", "abc"), XMLUTIL_OK);
  // Room for three characters and the terminator. "abc" just fits; "abcd" needs five bytes and is
  // refused as a whole, not cut short, with the buffer untouched.
  char buf[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(xml.QueryStringValue("Four", buf, DWORD{4}), XMLUTIL_NOT_FOUND);
  EXPECT_EQ(memcmp(buf, "xxxx", 4), 0);
  EXPECT_EQ(xml.QueryStringValue("Three", buf, DWORD{4}), XMLUTIL_OK);
  EXPECT_STREQ(buf, "abc");
  // This overload takes the capacity through a pointer. On failure the number stays 4, and a null
  // pointer is refused.
  ULONG chars = 4;
  EXPECT_EQ(xml.QueryStringValue("Four", buf, &chars), XMLUTIL_NOT_FOUND);
  EXPECT_EQ(chars, 4u);
  EXPECT_EQ(xml.QueryStringValue("Three", buf, static_cast<ULONG*>(nullptr)), XMLUTIL_NOT_FOUND);

  struct Number {
    const char* text;
    DWORD value;
  } const numbers[] = {
      {"42", 42},          {" \t42abc", 42},
      {"abc", 0},          {"", 0},
      {"-1", 4294967295u}, {"99999999999", 4294967295u},
      {"+7", 7},           {"-2147483648", 2147483648u},
  };
  for (const Number& num : numbers) {
    ASSERT_EQ(xml.SetStringValue("N", num.text), XMLUTIL_OK);
    // Starts at 1, a value none of the cases expect, so a result of 0 must really have been
    // stored.
    DWORD got = 1;
    EXPECT_EQ(xml.QueryDWORDValue("N", got), XMLUTIL_OK) << num.text;
    EXPECT_EQ(got, num.value) << num.text;
  }

  BYTE bytes[2] = {0x0A, 0xFF};
  ASSERT_EQ(xml.SetBinaryValue(bytes, 2, "Bin"), XMLUTIL_OK);
  QvString hex;
  ASSERT_EQ(xml.QueryStringValue("Bin", hex), XMLUTIL_OK);
  // Two capital hex digits for each byte, in memory order, with no separator.
  EXPECT_EQ(hex, "0AFF");
  struct Binary {
    const char* text;
    DWORD capacity;
    LONG code;
    DWORD size;
  } const binaries[] = {
      {"0aff1", 8, XMLUTIL_OK, 2},       {"0AFF", 2, XMLUTIL_OK, 2},         {"0AFF00", 2, XMLUTIL_NOT_FOUND, 2},
      {"0x12", 8, XMLUTIL_NOT_FOUND, 8}, {"12 34", 8, XMLUTIL_NOT_FOUND, 8}, {"", 8, XMLUTIL_OK, 0},
  };
  for (const Binary& bin : binaries) {
    ASSERT_EQ(xml.SetStringValue("B", bin.text), XMLUTIL_OK);
    BYTE out[8] = {0x55, 0x55};
    DWORD size = bin.capacity;
    EXPECT_EQ(xml.QueryBinaryValue(out, size, "B"), bin.code) << bin.text;
    EXPECT_EQ(size, bin.size) << bin.text;
    if (bin.code == XMLUTIL_OK && bin.size == 2) {
      EXPECT_EQ(out[0], 0x0A);
      EXPECT_EQ(out[1], 0xFF);
    }
  }
}

TEST_F(XmlUtilTest, ReadsFilesWrittenElsewhere) {
  // Entities decoded once, pretty-printing ignored, an empty tag has no text
  // while an empty pair of tags holds the empty text.
  std::string path = File("legacy.xml");
  // The declaration decides how bytes are read: 0xe9 in ISO-8859-1 is U+00E9 and reaches the
  // caller as the UTF-8 pair c3 a9. The references &#65; and &#x42; stand for A and B.
  ASSERT_TRUE(WriteFile(path,
                        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                        "<!-- made by hand -->\n"
                        "<Root attr=\"1\">\r\n"
                        "   <Name>a &amp;amp; b &#65;&#x42; &lt;c&gt; &quot;d&apos;</Name>\n"
                        "   <Latin>caf\xe9</Latin>\n"
                        "   <Empty></Empty>\n"
                        "   <NoText/>\n"
                        "   <Group>\n      <Inner>1</Inner>\n   </Group>\n"
                        "</Root>\n"));
  CXmlUtil xml;
  ASSERT_EQ(xml.Load(path.c_str()), XMLUTIL_OK);
  QvString text("unchanged");
  EXPECT_EQ(xml.QueryStringValue("Name", text), XMLUTIL_OK);
  EXPECT_EQ(text, "a &amp; b AB <c> \"d'");
  EXPECT_EQ(xml.QueryStringValue("Latin", text), XMLUTIL_OK);
  EXPECT_EQ(text, "caf\xc3\xa9");
  EXPECT_EQ(xml.QueryStringValue("Empty", text), XMLUTIL_OK);
  EXPECT_EQ(text, "");
  text = "unchanged";
  EXPECT_EQ(xml.QueryStringValue("NoText", text), XMLUTIL_NOT_FOUND);
  // Group holds only an element and the white space around it, which does not count as text.
  EXPECT_EQ(xml.QueryStringValue("Group", text), XMLUTIL_NOT_FOUND);
  EXPECT_EQ(text, "unchanged");
  DWORD count = 0;
  ASSERT_EQ(xml.GetChildCount(count), XMLUTIL_OK);
  // Name, Latin, Empty, NoText and Group. The comment, the line breaks and the nested Inner do not
  // count.
  EXPECT_EQ(count, 5u);

  // Saved again: well-formed, and the same values read back.
  std::string again = File("again.xml");
  // In memory the name now contains "&amp;", so the writer has to escape its ampersand again; if
  // it did not, the second load would yield a bare "&".
  ASSERT_EQ(xml.Save(again.c_str()), XMLUTIL_OK);
  EXPECT_TRUE(WellFormed(again)) << ReadFile(again);
  CXmlUtil r;
  ASSERT_EQ(r.Load(again.c_str()), XMLUTIL_OK);
  EXPECT_EQ(r.QueryStringValue("Name", text), XMLUTIL_OK);
  EXPECT_EQ(text, "a &amp; b AB <c> \"d'");
  EXPECT_EQ(r.QueryStringValue("NoText", text), XMLUTIL_NOT_FOUND);
  EXPECT_EQ(r.QueryStringValue("Empty", text), XMLUTIL_OK);
  EXPECT_EQ(text, "");
}

TEST_F(XmlUtilTest, DeepNestingIsRefused) {
  // Opens and closes the same element depth times, for example <a><a></a></a> for 2. The text is
  // well-formed, so only its depth can make a load fail.
  auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; i++) text += "<a>";
    for (int i = 0; i < depth; i++) text += "</a>";
    return text;
  };
  ASSERT_TRUE(WriteFile(File("deep.xml"), nested(100000)));
  ASSERT_TRUE(WriteFile(File("fine.xml"), nested(200)));
  CXmlUtil xml;
  EXPECT_EQ(xml.Load(File("deep.xml").c_str()), XMLUTIL_FILE_INVALID);
  // Marks the accepted side: 200 levels must still load, and the object is usable again after the
  // failed load before it.
  EXPECT_EQ(xml.Load(File("fine.xml").c_str()), XMLUTIL_OK);
}

TEST_F(XmlUtilTest, ReadersNeverSeeAHalfWrittenFile) {
  std::string path = File("busy.xml");
  CXmlUtil first;
  ASSERT_EQ(first.CreateChild("Root"), XMLUTIL_OK);
  // Saved once before the thread starts, so the reader's first load already finds a file.
  ASSERT_EQ(first.Save(path.c_str()), XMLUTIL_OK);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; i < 200; i++) {
      CXmlUtil w;
      w.CreateChild("Root");
      // Length and letter change from save to save: 20000 times a, then 20001 times b, and a again
      // at i = 26. The file is large enough that a write in place could be caught halfway.
      w.SetStringValue("Big", std::string(20000 + i, 'a' + i % 26).c_str());
      if (w.Save(path.c_str()) != XMLUTIL_OK) ADD_FAILURE() << "save " << i;
    }
    // Set after the last save; it is what ends the reader's loop.
    stop = true;
  });
  // The reader takes no lock: only the atomic replacement protects it.
  int loads = 0;
  while (!stop) {
    CXmlTree tree;
    ASSERT_EQ(tree.LoadFile(path.c_str()), CXmlTree::XML_LOAD_OK);
    loads++;
  }
  writer.join();
  // Without a load during the writer's run the test would have shown nothing.
  EXPECT_GT(loads, 0);
}

}  // namespace
