/*
 * Keeps the element tree, searches it, edits attributes and texts, and writes a subtree out as
 * markup. A node owns its children through plain pointers, so deleting one runs down through its
 * whole subtree. The deep searches look at the direct children first and then enter them one after
 * another, so a shallow match wins over a deeper one in an earlier sibling. A missing text is a
 * null pData: the searches read it as empty through TextOf, while WriteToBuffer uses it to choose
 * between a single closed tag and a pair.
 */
#include "xmldom/XmlNode.h"

#include <cstring>

namespace {

// Text and attribute values as markup cannot mistake them, so what is
// written parses back to the same values.
void AppendEscaped(std::string& out, const char* text) {
  // One pass over the input, so the ampersand of an entity just written is not escaped a second
  // time.
  for (const char* c = text; *c != '\0'; ++c) {
    switch (*c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += *c; break;
    }
  }
}

const char* TextOf(const CXmlNode& node) { return node.GetData() != nullptr ? node.GetData() : ""; }

}  // namespace

CXmlNode::~CXmlNode() {
  Clear();
  vAttr.clear();
  delete[] pData;
  pData = nullptr;
}

// The child must not hang in another tree: it is not detached there, and both parents would delete
// it.
void CXmlNode::AddChild(CXmlNode* child) {
  if (child == nullptr) return;
  child->parent = this;
  vChild.push_back(child);
}

bool CXmlNode::DeleteChild(int index) {
  if (index < 0 || index >= GetChildCount()) return false;
  // Later children move down by one, so a caller deleting several by index should go from the
  // highest to the lowest.
  delete vChild[index];
  vChild.erase(vChild.begin() + index);
  return true;
}

std::string CXmlNode::GetAttrVal(const char* attrName) const {
  if (attrName == nullptr) return std::string();
  for (const XmlAttr& a : vAttr) {
    if (a.name == attrName) return a.val;
  }
  return std::string();
}

void CXmlNode::SetAttrVal(const char* attrName, const std::string& val) {
  if (attrName == nullptr) return;
  for (XmlAttr& a : vAttr) {
    if (a.name == attrName) a.val = val;
  }
}

CXmlNode* CXmlNode::GetChildAt(int index) const {
  return index >= 0 && index < GetChildCount() ? vChild[index] : nullptr;
}

void CXmlNode::SetData(const char* text, int len) {
  delete[] pData;
  pData = nullptr;
  if (len < 0) len = 0;
  pData = new char[static_cast<size_t>(len) + 1];
  // With text "abc" and len 5, six bytes are allocated, three copied and the NUL put at index 3.
  // Null text or len 0 leaves an empty string, not a null pData.
  const size_t n = text != nullptr ? strnlen(text, static_cast<size_t>(len)) : 0;
  if (n > 0) memcpy(pData, text, n);
  pData[n] = '\0';
}

void CXmlNode::Clear() {
  for (CXmlNode* child : vChild) delete child;
  vChild.clear();
}

CXmlNode* CXmlNode::GetNodePtr(const std::string& nodeName) const {
  for (CXmlNode* child : vChild) {
    if (child->name == nodeName) return child;
  }
  return nullptr;
}

int CXmlNode::GetNodePtr(const std::string& nodeName, std::vector<CXmlNode*>& result) const {
  result.clear();
  for (CXmlNode* child : vChild) {
    if (child->name == nodeName) result.push_back(child);
  }
  if (!result.empty()) return static_cast<int>(result.size());
  for (CXmlNode* child : vChild) {
    // The call clears result again, which loses nothing because it is still empty here. Groups are
    // not merged: two children with two matches each give 2, not 4.
    const int found = child->GetNodePtr(nodeName, result);
    if (found > 0) return found;
  }
  return 0;
}

bool CXmlNode::FindElement(const char* node, std::string& val, const char* conNode, const std::string& conVal) const {
  if (node == nullptr) return false;
  for (CXmlNode* child : vChild) {
    if (child->name == node) {
      val = TextOf(*child);
      return true;
    }
  }
  for (CXmlNode* child : vChild) {
    // Only a child named conNode can be skipped; children of other names are entered whatever
    // their text.
    if (conNode != nullptr && child->name == conNode && conVal != TextOf(*child)) continue;
    if (!child->vChild.empty() && child->FindElement(node, val, conNode, conVal)) return true;
  }
  return false;
}

bool CXmlNode::Matches(const std::vector<XmlAttr*>* pCondition) const {
  if (pCondition == nullptr) return true;
  for (const XmlAttr* c : *pCondition) {
    // A missing attribute reads as empty, so a condition with an empty value also accepts elements
    // without that attribute.
    if (c != nullptr && GetAttrVal(c->name.c_str()) != c->val) return false;
  }
  return true;
}

CXmlNode* CXmlNode::FindMatching(const char* node, const std::vector<XmlAttr*>* pCondition) const {
  if (node == nullptr) return nullptr;
  for (CXmlNode* child : vChild) {
    if (child->name == node && child->Matches(pCondition)) return child;
  }
  for (CXmlNode* child : vChild) {
    if (child->vChild.empty()) continue;
    if (CXmlNode* found = child->FindMatching(node, pCondition)) return found;
  }
  return nullptr;
}

bool CXmlNode::Find(const char* node, const char* attr, std::string& val,
                    const std::vector<XmlAttr*>* pCondition) const {
  const CXmlNode* found = FindMatching(node, pCondition);
  if (found == nullptr) return false;
  // True tells that the element was found; val is empty when it has no such attribute.
  val = found->GetAttrVal(attr);
  return true;
}

bool CXmlNode::SetAttrVal(const char* node, const char* attr, const std::string& val,
                          const std::vector<XmlAttr*>* pCondition) {
  CXmlNode* found = FindMatching(node, pCondition);
  if (found == nullptr) return false;
  found->SetAttrVal(attr, val);
  return true;
}

bool CXmlNode::WriteToBuffer(std::string& buffer) const {
  buffer += "<" + name;
  for (const XmlAttr& a : vAttr) {
    buffer += " " + a.name + "=\"";
    AppendEscaped(buffer, a.val.c_str());
    buffer += "\"";
  }
  const bool content = !vChild.empty() || pData != nullptr;
  if (!content) buffer += " /";
  buffer += ">\n";
  if (pData != nullptr) AppendEscaped(buffer, pData);
  for (const CXmlNode* child : vChild) child->WriteToBuffer(buffer);
  if (content) buffer += "</" + name + ">\n";
  return true;
}
