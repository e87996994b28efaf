#include "clientkit/res/XmlUtil.h"

#include <gtest/gtest.h>

#include "res/ResTestUtil.h"

using namespace clientkit;

TEST(ClientXmlUtil, ResultsOfLoadSaveAndCursor) {
  const std::string dir = restest::ScratchDir();
  CXmlUtil x;
  EXPECT_EQ(x.Load((dir + "/missing.xml").c_str()), XMLUTIL_FILE_NOT_FOUND);
  restest::WriteFile(dir + "/bad.xml", "<a><b></a>");
  EXPECT_EQ(x.Load((dir + "/bad.xml").c_str()), XMLUTIL_FILE_INVALID);
  EXPECT_EQ(x.GoToRoot(), XMLUTIL_NOT_FOUND);
  EXPECT_EQ(x.Save((dir + "/out.xml").c_str()), XMLUTIL_FILE_INVALID);
  EXPECT_EQ(x.SetDWORDValue("n", 1), XMLUTIL_NOT_FOUND);

  ASSERT_EQ(x.CreateChild("Viewer"), XMLUTIL_OK);
  EXPECT_EQ(x.GoToParent(), XMLUTIL_NOT_FOUND);
  ASSERT_EQ(x.CreateChild("Pane"), XMLUTIL_OK);
  EXPECT_EQ(x.SetDWORDValue("Channel", 4294967295u), XMLUTIL_OK);
  EXPECT_EQ(x.SetBOOLValue("Audio", TRUE), XMLUTIL_OK);
  EXPECT_EQ(x.SetFloatValue("Zoom", 1.5f), XMLUTIL_OK);
  EXPECT_EQ(x.SetStringValue("Name", "Lobby"), XMLUTIL_OK);
  EXPECT_EQ(x.SetStringValue("Name", "Hall"), XMLUTIL_OK);  // the same child, not a second one
  EXPECT_EQ(x.GoToParent(), XMLUTIL_OK);
  ASSERT_EQ(x.CreateChild("Pane"), XMLUTIL_OK);  // a second pane, cursor on it
  EXPECT_EQ(x.SetDWORDValue("Channel", 2), XMLUTIL_OK);
  EXPECT_EQ(x.Save(""), XMLUTIL_FILE_INVALID);
  EXPECT_EQ(x.Save((dir + "/no/such/out.xml").c_str()), XMLUTIL_FILE_INVALID);
  ASSERT_EQ(x.Save((dir + "/out.xml").c_str()), XMLUTIL_OK);
  EXPECT_EQ(restest::ReadFile(dir + "/out.xml").find("<Name>Lobby"), std::string::npos);

  CXmlUtil r;
  ASSERT_EQ(r.Load((dir + "/out.xml").c_str()), XMLUTIL_OK);
  EXPECT_EQ(r.OpenChild("Nothing"), XMLUTIL_NOT_FOUND);
  ASSERT_EQ(r.OpenChild("Pane"), XMLUTIL_OK);  // the first one
  DWORD n = 0;
  BOOL b = FALSE;
  float f = 0;
  std::string s;
  EXPECT_EQ(r.QueryDWORDValue("Channel", n), XMLUTIL_OK);
  EXPECT_EQ(n, 4294967295u);
  EXPECT_EQ(r.QueryBOOLValue("Audio", b), XMLUTIL_OK);
  EXPECT_EQ(b, TRUE);
  EXPECT_EQ(r.QueryFloatValue("Zoom", f), XMLUTIL_OK);
  EXPECT_FLOAT_EQ(f, 1.5f);
  EXPECT_EQ(r.QueryStringValue("Name", s), XMLUTIL_OK);
  EXPECT_EQ(s, "Hall");
  EXPECT_EQ(r.QueryDWORDValue("Missing", n), XMLUTIL_NOT_FOUND);
  EXPECT_EQ(r.GoToRoot(), XMLUTIL_OK);
  EXPECT_EQ(r.DeleteChild("Pane"), XMLUTIL_OK);
  EXPECT_EQ(r.DeleteChild("Pane"), XMLUTIL_NOT_FOUND);
  EXPECT_EQ(r.OpenChild("Pane"), XMLUTIL_NOT_FOUND);
}

TEST(ClientXmlUtil, EscapingEmptyValuesAndTheLengthLimit) {
  const std::string dir = restest::ScratchDir();
  CXmlUtil x;
  ASSERT_EQ(x.CreateChild("Root"), XMLUTIL_OK);
  const std::string special = "a&b<c>d'e\"f";
  EXPECT_EQ(x.SetStringValue("Special", special), XMLUTIL_OK);
  EXPECT_EQ(x.SetStringValue("Max", std::string(1023, 'm')), XMLUTIL_OK);
  EXPECT_EQ(x.SetStringValue("Over", std::string(1024, 'o')), XMLUTIL_OK);
  EXPECT_EQ(x.SetStringValue("Accent", "caf\xe9"), XMLUTIL_OK);  // ANSI (1252)
  ASSERT_EQ(x.Save((dir + "/v.xml").c_str()), XMLUTIL_OK);
  const std::string file = restest::ReadFile(dir + "/v.xml");
  EXPECT_NE(file.find("a&amp;b&lt;c&gt;d"), std::string::npos) << file.substr(0, 200);
  EXPECT_NE(file.find("caf\xc3\xa9"), std::string::npos);  // UTF-8 in the file

  restest::WriteFile(dir + "/hand.xml", "<Root><Empty/><Blank></Blank><Num></Num><Long>" + std::string(1020, 'x') +
                                            "\xe2\x82\xac</Long></Root>");
  CXmlUtil r;
  ASSERT_EQ(r.Load((dir + "/v.xml").c_str()), XMLUTIL_OK);
  std::string s;
  EXPECT_EQ(r.QueryStringValue("Special", s), XMLUTIL_OK);
  EXPECT_EQ(s, special);
  EXPECT_EQ(r.QueryStringValue("Max", s), XMLUTIL_OK);
  EXPECT_EQ(s.size(), 1023u);
  s = "kept";
  EXPECT_EQ(r.QueryStringValue("Over", s), XMLUTIL_NOT_FOUND);
  EXPECT_EQ(s, "kept");
  EXPECT_EQ(r.QueryStringValue("Accent", s), XMLUTIL_OK);
  EXPECT_EQ(s, "caf\xe9");

  ASSERT_EQ(r.Load((dir + "/hand.xml").c_str()), XMLUTIL_OK);
  s = "x";
  EXPECT_EQ(r.QueryStringValue("Empty", s), XMLUTIL_OK);
  EXPECT_EQ(s, "");
  EXPECT_EQ(r.QueryStringValue("Blank", s), XMLUTIL_OK);
  DWORD n = 7;
  EXPECT_EQ(r.QueryDWORDValue("Num", n), XMLUTIL_OK);
  EXPECT_EQ(n, 0u);
  // 1020 + 3 bytes of UTF-8 is 1023: taken, and the euro sign is 0x80 in 1252.
  EXPECT_EQ(r.QueryStringValue("Long", s), XMLUTIL_OK);
  EXPECT_EQ(s.size(), 1021u);
  EXPECT_EQ(s.back(), '\x80');
}
