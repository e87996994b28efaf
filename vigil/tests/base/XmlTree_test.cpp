/*
 * Builds small documents through CXmlTree, compares the written text character by character, then
 * loads that text back and expects the same tree. Elements come from SetRoot and AddChild, which
 * return null for a bad name, while loads report a result code. Layout white space must not turn
 * into contents, or a second save would differ from the first.
 */
#include "base/XmlTree.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(XmlTree, WritesTheDocumentLayout) {
  CXmlTree tree;
  EXPECT_EQ(tree.ToString(), "");
  EXPECT_FALSE(tree.SaveFile("/nonexistent/x.xml"));
  CXmlElement* root = tree.SetRoot("Settings");
  ASSERT_NE(root, nullptr);
  // An XML parser turns a literal newline or tab inside an attribute value into a space, so they
  // are written as &#10; and &#9; to survive the reload.
  ASSERT_TRUE(root->SetAttribute("ver", "1 \"2\"\n\t<3>&"));
  CXmlElement* group = root->AddChild("Group");
  ASSERT_TRUE(group->AddChild("Name")->SetContents("a & b"));
  // Never given contents, so it is written as <Flag/>, whereas contents set to "" give
  // <Empty></Empty>.
  group->AddChild("Flag");
  ASSERT_TRUE(root->AddChild("Empty")->SetContents(""));
  EXPECT_EQ(tree.ToString(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<Settings ver=\"1 &quot;2&quot;&#10;&#9;&lt;3&gt;&amp;\">\n"
            "  <Group>\n"
            "    <Name>a &amp; b</Name>\n"
            "    <Flag/>\n"
            "  </Group>\n"
            "  <Empty></Empty>\n"
            "</Settings>\n");

  CXmlTree back;
  ASSERT_EQ(back.LoadString(tree.ToString()), CXmlTree::XML_LOAD_OK);
  EXPECT_EQ(back.ToString(), tree.ToString());
  const std::string* ver = back.Root()->FindAttribute("ver");
  ASSERT_NE(ver, nullptr);
  EXPECT_EQ(*ver, "1 \"2\"\n\t<3>&");
  EXPECT_EQ(back.Root()->FindAttribute("none"), nullptr);
  EXPECT_FALSE(back.Root()->HasContents());  // layout white space is not a text
  EXPECT_FALSE(back.Root()->FindChild("Group")->FindChild("Flag")->HasContents());
  EXPECT_TRUE(back.Root()->FindChild("Empty")->HasContents());
}

TEST(XmlTree, TextBesideChildrenStaysTheSameThroughSaves) {
  CXmlTree tree;
  // Since r holds text beside its children, nothing below it is indented, not even c inside b:
  // added white space would become part of the text.
  ASSERT_EQ(tree.LoadString("<r>note<a>1</a><b><c/></b></r>"), CXmlTree::XML_LOAD_OK);
  const std::string once = tree.ToString();
  EXPECT_EQ(once, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>note<a>1</a><b><c/></b></r>\n");
  CXmlTree back;
  ASSERT_EQ(back.LoadString(once), CXmlTree::XML_LOAD_OK);
  EXPECT_EQ(back.Root()->Contents(), "note");
  EXPECT_EQ(back.ToString(), once);
}

TEST(XmlTree, EditsAndRefusals) {
  CXmlTree tree;
  EXPECT_EQ(tree.SetRoot("bad name"), nullptr);
  EXPECT_EQ(tree.Root(), nullptr);
  CXmlElement* root = tree.SetRoot("r");
  for (int i = 0; i < 3; i++) root->AddChild(i == 1 ? "keep" : "drop");
  EXPECT_EQ(root->RemoveChildren("drop"), 2u);
  EXPECT_EQ(root->RemoveChildren("drop"), 0u);
  ASSERT_EQ(root->ChildCount(), 1u);
  EXPECT_EQ(root->ChildAt(0)->Name(), "keep");
  EXPECT_EQ(root->ChildAt(0)->Parent(), root);
  EXPECT_EQ(root->AddChild("-x"), nullptr);
  EXPECT_FALSE(root->SetAttribute("a b", "v"));
  EXPECT_FALSE(root->SetAttribute("a", "\x01"));
  ASSERT_TRUE(root->SetAttribute("a", "1"));
  ASSERT_TRUE(root->SetAttribute("a", "2"));
  EXPECT_EQ(root->GetAttributes().size(), 1u);
  ASSERT_TRUE(root->ChildAt(0)->SetContents("text"));
  // The byte 0xff never occurs in UTF-8; the refusal leaves the earlier text in place.
  EXPECT_FALSE(root->ChildAt(0)->SetContents("\xff"));
  EXPECT_EQ(root->ChildAt(0)->Contents(), "text");
  root->ChildAt(0)->ClearContents();
  EXPECT_FALSE(root->ChildAt(0)->HasContents());

  std::string error;
  EXPECT_EQ(tree.LoadString("<a><b></a>", &error), CXmlTree::XML_LOAD_PARSE_ERROR);
  EXPECT_NE(error.find("line 1"), std::string::npos) << error;
  // The failed load also drops the tree that was there before.
  EXPECT_EQ(tree.Root(), nullptr);
  EXPECT_EQ(tree.LoadFile(nullptr), CXmlTree::XML_LOAD_IO_ERROR);
}

}  // namespace
