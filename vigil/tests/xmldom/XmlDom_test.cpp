// The XML document model: the tree expat builds under the titled root, the
// lookup orders (children before grandchildren, pruning by a condition
// element, attribute conditions), the text kept per element, the encoding
// and header of a declaration, the writer, and bad input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xmldom/XmlParser.h"

namespace {

bool ParseText(CXmlParser& doc, const std::string& text, const std::string& title = "Doc") {
  return doc.Parse(text.c_str(), static_cast<int>(text.size()), title);
}

TEST(XmlParser, BuildsTheTreeUnderItsTitle) {
  CXmlParser doc;
  EXPECT_STREQ(doc.GetRoot()->GetName(), "_root");
  ASSERT_TRUE(ParseText(doc, "<a><b>1</b><b>2</b></a>", "AudioSettings"));
  CXmlNode* root = doc.GetRoot();
  EXPECT_STREQ(root->GetName(), "AudioSettings");
  ASSERT_EQ(root->GetChildCount(), 1);
  CXmlNode* a = root->GetChildAt(0);
  EXPECT_EQ(a->GetParent(), root);
  EXPECT_EQ(a->GetChildCount(), 2);
  EXPECT_EQ(doc.Find("b", "", nullptr, true), "1");
  EXPECT_EQ(doc.Search(2, "a", "b"), a->GetChildAt(0));
  EXPECT_EQ(doc.Search(2, "a", "zz"), nullptr);
  EXPECT_EQ(doc.Search(0), nullptr);
  EXPECT_STREQ(doc.GetHeaderString(), "");

  // A failed parse drops the earlier tree.
  EXPECT_FALSE(doc.Parse("<a/>", 0, "T"));
  EXPECT_EQ(doc.GetRoot()->GetChildCount(), 0);
  EXPECT_FALSE(doc.Parse(nullptr, 4, "T"));
  doc.Clear();
  EXPECT_STREQ(doc.GetRoot()->GetName(), "_root");
}

TEST(XmlParser, LookupOrders) {
  CXmlParser doc;
  // Direct children before grandchildren.
  ASSERT_TRUE(ParseText(doc, "<r><a><x>1</x></a><x>2</x></r>"));
  EXPECT_EQ(doc.FindElement("x", "", ""), "2");
  EXPECT_EQ(doc.Find("x", "", nullptr, true), "2");

  // The all-matches search takes the first group of siblings found.
  ASSERT_TRUE(ParseText(doc, "<r><x/><y><z/><z/></y><z/></r>"));
  std::vector<CXmlNode*> found;
  EXPECT_EQ(doc.GetNodePtr("z", found), 1);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], doc.GetRoot()->GetChildAt(0)->GetChildAt(2));
  EXPECT_EQ(doc.GetNodePtr("none", found), 0);
  EXPECT_TRUE(found.empty());

  // A condition element prunes the subtrees whose text differs.
  ASSERT_TRUE(ParseText(doc, "<r><s>A<v>1</v></s><s>B<v>2</v></s></r>"));
  EXPECT_EQ(doc.FindElement("v", "s", "B"), "2");
  EXPECT_EQ(doc.FindElement("v", "s", "A"), "1");
  EXPECT_EQ(doc.FindElement("v", "s", "C"), "");

  // Attribute conditions: all must hold; none or an empty list take the first.
  ASSERT_TRUE(ParseText(doc, "<r><g><p n=\"1\" m=\"x\" v=\"A\"/><p n=\"1\" m=\"y\" v=\"B\"/></g></r>"));
  XmlAttr n("n", "1"), m("m", "y"), wrong("n", "2");
  std::vector<XmlAttr*> both{&n, &m}, none, neither{&wrong, &m};
  EXPECT_EQ(doc.Find("p", "v", &both, false), "B");
  EXPECT_EQ(doc.Find("p", "v", &none, false), "A");
  EXPECT_EQ(doc.Find("p", "v", nullptr, false), "A");
  EXPECT_EQ(doc.Find("p", "v", &neither, false), "");
  EXPECT_EQ(doc.Find("p", "missing", nullptr, false), "");
  // Setting changes the one element found and adds no attribute.
  EXPECT_TRUE(doc.GetRoot()->SetAttrVal("p", "v", "C", &both));
  EXPECT_TRUE(doc.GetRoot()->SetAttrVal("p", "id", "7", &both));
  EXPECT_EQ(doc.Find("p", "v", &both, false), "C");
  EXPECT_EQ(doc.Find("p", "v", nullptr, false), "A");
  EXPECT_EQ(doc.Find("p", "id", &both, false), "");
  EXPECT_FALSE(doc.GetRoot()->SetAttrVal("q", "v", "C", nullptr));
}

TEST(XmlParser, TextIsTheLastChunk) {
  CXmlParser doc;
  ASSERT_TRUE(ParseText(doc, "<a>x &amp; y</a>"));
  EXPECT_STREQ(doc.GetRoot()->GetChildAt(0)->GetData(), " y");
  ASSERT_TRUE(ParseText(doc, "<a><b/></a>"));
  EXPECT_EQ(doc.GetRoot()->GetChildAt(0)->GetChildAt(0)->GetData(), nullptr);
  EXPECT_EQ(doc.Find("b", "", nullptr, true), "");
  EXPECT_EQ(doc.Find("c", "", nullptr, true), "");
  // An internal entity is replaced as expat does.
  ASSERT_TRUE(ParseText(doc, "<!DOCTYPE a [<!ENTITY e \"xyz\">]><a>&e;</a>"));
  EXPECT_EQ(doc.Find("a", "", nullptr, true), "xyz");
}

TEST(XmlParser, DeclaredEncodingAndHeader) {
  CXmlParser doc;
  const std::string latin = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>";
  ASSERT_TRUE(ParseText(doc, latin));
  EXPECT_STREQ(doc.GetHeaderString(), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
  EXPECT_EQ(doc.Find("a", "", nullptr, true), "\xC3\xA9");
  ASSERT_TRUE(ParseText(doc, "<a/>"));
  EXPECT_STREQ(doc.GetHeaderString(), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");

  // A value in single quotes runs to the next space: an unknown encoding.
  EXPECT_FALSE(ParseText(doc, "<?xml version='1.0' encoding='UTF-8'?><a>b c</a>"));
  EXPECT_TRUE(ParseText(doc, "<?xml version='1.0' encoding='UTF-8'?><a>bc</a>"));
}

TEST(XmlNode, WriterAndEditing) {
  CXmlNode a("a");
  a.AddAttr("x", "1");
  CXmlNode* b = new CXmlNode("b");
  b->SetData("5", 1);
  a.AddChild(b);
  a.AddChild(new CXmlNode("c"));
  std::string text;
  EXPECT_TRUE(a.WriteToBuffer(text));
  EXPECT_EQ(text, "<a x=\"1\">\n<b>\n5</b>\n<c />\n</a>\n");
  // Text and values are written so that markup cannot be read into them.
  CXmlNode v("v");
  v.AddAttr("q", "\"1\" & <2>");
  v.SetData("a<b>&c", 6);
  text.clear();
  v.WriteToBuffer(text);
  EXPECT_EQ(text, "<v q=\"&quot;1&quot; &amp; &lt;2&gt;\">\na&lt;b&gt;&amp;c</v>\n");
  // ... and what is written parses back to the same value.
  {
    CXmlParser back;
    ASSERT_TRUE(ParseText(back, text));
    EXPECT_EQ(back.Find("v", "q", nullptr, false), "\"1\" & <2>");
  }

  // Text stops at a NUL; edits by index stay inside the children.
  v.SetData("ab\0cd", 5);
  EXPECT_STREQ(v.GetData(), "ab");
  EXPECT_FALSE(a.DeleteChild(-1));
  EXPECT_FALSE(a.DeleteChild(2));
  EXPECT_EQ(a.GetChildAt(-1), nullptr);
  EXPECT_TRUE(a.DeleteChild(0));
  EXPECT_STREQ(a.GetChildAt(0)->GetName(), "c");
  a.SetAttrVal("id", "9");
  EXPECT_EQ(a.GetAttrVal("id"), "");
  a.Clear();
  EXPECT_EQ(a.GetChildCount(), 0);
  EXPECT_EQ(a.GetAttrVal("x"), "1");

  CXmlParser doc;
  ASSERT_TRUE(ParseText(doc, "<a><b>1</b></a>"));
  EXPECT_EQ(doc.FormatAsString(nullptr, 3), "<a>\n<b>\n1</b>\n</a>\n");
  const std::string tags[] = {"zz", "a"};
  EXPECT_EQ(doc.FormatAsString(tags, 2), "<a>\n<b>\n1</b>\n</a>\n");
  EXPECT_EQ(doc.FormatAsString(tags, 1), "");
}

TEST(XmlParser, BadInput) {
  CXmlParser doc;
  EXPECT_FALSE(ParseText(doc, "no markup at all"));
  EXPECT_FALSE(ParseText(doc, "<a><b></a>"));
  EXPECT_FALSE(ParseText(doc, "<a>"));
  // Deep nesting builds and frees the whole tree.
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "<n>";
  deep += "x";
  for (int i = 0; i < 5000; ++i) deep += "</n>";
  ASSERT_TRUE(ParseText(doc, deep));
  EXPECT_EQ(doc.Find("n", "", nullptr, true), "");
  CXmlNode* node = doc.GetRoot();
  int depth = 0;
  while (node->GetChildCount() > 0) node = node->GetChildAt(0), ++depth;
  EXPECT_EQ(depth, 5000);
  EXPECT_STREQ(node->GetData(), "x");
  // Entities that grow without bound are refused by expat.
  std::string bomb = "<!DOCTYPE a [<!ENTITY e0 \"xxxxxxxxxx\">";
  for (int i = 1; i < 10; ++i) {
    bomb += "<!ENTITY e" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) bomb += "&e" + std::to_string(i - 1) + ";";
    bomb += "\">";
  }
  bomb += "]><a>&e9;</a>";
  EXPECT_FALSE(ParseText(doc, bomb));
}

}  // namespace
