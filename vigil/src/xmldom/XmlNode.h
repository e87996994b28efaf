// An in-memory XML element tree: elements with attributes in document
// order, children they own and a text, searched by element name and by
// attribute conditions, lightly edited and written back as plain text.
//
// An element's text is the last run of character data the parser handed
// it (see CXmlParser); an element without text reads as empty everywhere.
//
// Not thread-safe: a tree belongs to one thread at a time. Nodes returned by
// lookups belong to the tree.
#pragma once

#include <string>
#include <vector>

struct XmlAttr {
  XmlAttr() = default;
  XmlAttr(std::string n, std::string v) : name(std::move(n)), val(std::move(v)) {}
  std::string name;
  std::string val;
};

class CXmlNode {
 public:
  CXmlNode() = default;
  explicit CXmlNode(const char* nodeName) : name(nodeName != nullptr ? nodeName : "") {}
  // Deletes the whole subtree.
  ~CXmlNode();

  // Takes ownership of child and makes this its parent.
  void AddChild(CXmlNode* child);
  // Deletes the child at index with its subtree; false outside the children.
  bool DeleteChild(int index);
  void AddAttr(const XmlAttr& attr) { vAttr.push_back(attr); }
  void AddAttr(const std::string& attrName, const std::string& val) { vAttr.emplace_back(attrName, val); }
  void SetName(const char* nodeName) { name = nodeName != nullptr ? nodeName : ""; }
  const char* GetName() const { return name.c_str(); }
  // The first attribute so named (case counts); "" when none.
  std::string GetAttrVal(const char* attrName) const;
  // Sets every attribute so named; adds none.
  void SetAttrVal(const char* attrName, const std::string& val);
  // Null outside the children.
  CXmlNode* GetChildAt(int index) const;
  CXmlNode* GetParent() const { return parent; }
  int GetChildCount() const { return static_cast<int>(vChild.size()); }
  // A copy of the first len bytes of text (up to a NUL), terminated.
  void SetData(const char* text, int len);
  // Null when no text was ever set.
  const char* GetData() const { return pData; }
  // Deletes every child; name, attributes and text stay.
  void Clear();

  // The searches test this node's descendants, never the node itself.
  // The first direct child so named; null when none (no deeper search).
  CXmlNode* GetNodePtr(const std::string& nodeName) const;
  // Every direct child so named into result, their count; when there is
  // none, the same search in each child in turn, the first group found.
  // 0 when nothing matched.
  int GetNodePtr(const std::string& nodeName, std::vector<CXmlNode*>& result) const;
  // The text of the first element named node: direct children first, then
  // the subtrees of the children in order, except those whose top element
  // is named conNode and does not hold the text conVal.
  bool FindElement(const char* node, std::string& val, const char* conNode, const std::string& conVal) const;
  // The attribute attr of the first element named node whose attributes
  // meet every condition (none or an empty list: any), direct children
  // first, then each child's subtree in order.
  bool Find(const char* node, const char* attr, std::string& val, const std::vector<XmlAttr*>* pCondition) const;
  // The same search; sets attr on the element found (adds none).
  bool SetAttrVal(const char* node, const char* attr, const std::string& val, const std::vector<XmlAttr*>* pCondition);
  // Appends the element as text: no declaration, no indentation, a line
  // end after each tag. Text and attribute values are written with '&',
  // '<', '>' and '"' as entities: written as stored, a value holding one
  // would make a document the parser refuses, or one that reads back
  // otherwise. Always true.
  bool WriteToBuffer(std::string& buffer) const;

  std::string name;
  std::vector<XmlAttr> vAttr;
  std::vector<CXmlNode*> vChild;  // owned
  CXmlNode* parent = nullptr;
  char* pData = nullptr;  // owned

 private:
  CXmlNode(const CXmlNode&);
  CXmlNode& operator=(const CXmlNode&);
  bool Matches(const std::vector<XmlAttr*>* pCondition) const;
  CXmlNode* FindMatching(const char* node, const std::vector<XmlAttr*>* pCondition) const;
};
