/*
 * Turns expat's callbacks into a node tree and answers lookups on it. Parse replaces the tree and
 * the expat parser, registers the handlers with this object as their user data and passes the text
 * in one call, during which the handlers run. A start tag moves pCurrentNode down to the new node,
 * an end tag moves it back up, and character data goes to whichever node is current. Lookups begin
 * at the synthetic root, so the document element is its child. Parse and Clear delete the old
 * tree, and node pointers taken from it earlier become invalid.
 */
#include "xmldom/XmlParser.h"

#include <cstring>

CXmlParser::CXmlParser()
    : root(new CXmlNode("_root")),
      pXML_ParserCreate(XML_ParserCreate),
      pXML_ParserFree(XML_ParserFree),
      pXML_SetUserData(XML_SetUserData),
      pXML_SetElementHandler(XML_SetElementHandler),
      pXML_SetCharacterDataHandler(XML_SetCharacterDataHandler),
      pXML_Parse(XML_Parse) {}

CXmlParser::~CXmlParser() {
  if (parser != nullptr && pXML_ParserFree != nullptr) pXML_ParserFree(parser);
  delete root;
}

char* CXmlParser::GetXmlEncoding(const char* xml) {
  if (xml == nullptr) return nullptr;
  const char* p = strstr(xml, "encoding");
  if (p == nullptr) return nullptr;
  p += strlen("encoding");
  while (*p == ' ' || *p == '=') ++p;
  if (*p == '\0') return nullptr;
  const char* end;
  if (*p == '"') {
    ++p;
    end = strchr(p, '"');
  } else {
    end = strchr(p, ' ');
  }
  if (end == nullptr) return nullptr;
  // For encoding="UTF-8", p stands on the U and end on the closing quote, so n is 5 and the array
  // takes 6 bytes.
  const size_t n = static_cast<size_t>(end - p);
  char* name = new char[n + 1];
  memcpy(name, p, n);
  name[n] = '\0';
  // Without a '>' behind the value the whole text would not be a
  // declaration: the header stays as it was.
  const char* close = strchr(end, '>');
  if (close != nullptr) header.assign(xml, static_cast<size_t>(close - xml) + 1);
  return name;
}

bool CXmlParser::Parse(const char* buf, int len, const std::string& title) {
  if (pXML_SetUserData == nullptr || pXML_SetElementHandler == nullptr || pXML_SetCharacterDataHandler == nullptr ||
      pXML_ParserCreate == nullptr || buf == nullptr) {
    return false;
  }
  orgDataLen = len;
  // Read before the declaration is skipped: expat does not see that part, so the name reaches it
  // only through the create call. Null leaves the detection to expat.
  char* encoding = GetXmlEncoding(buf);
  const char* declEnd = strstr(buf, "?>");
  const char* start = declEnd != nullptr ? declEnd + 2 : buf;
  for (int i = 0; i < len && *start != '<' && *start != '\0'; ++i) ++start;
  // The old tree goes before the outcome is known, so a failed parse does not bring it back.
  // pCurrentNode is reset at once because it may point into the deleted nodes.
  delete root;
  root = new CXmlNode();
  pCurrentNode = root;
  if (parser != nullptr && pXML_ParserFree != nullptr) pXML_ParserFree(parser);
  parser = nullptr;
  parser = pXML_ParserCreate(encoding);
  delete[] encoding;
  if (parser == nullptr || len <= 0) return false;
  pCurrentNode = root;
  root->SetName(title.c_str());
  pXML_SetUserData(parser, this);
  pXML_SetElementHandler(parser, StartElementHandler, EndElementHandler);
  pXML_SetCharacterDataHandler(parser, CharacterDataHandler);
  // The last argument marks the text as complete, so expat reports elements still open at its end
  // as an error.
  return pXML_Parse(parser, start, static_cast<int>(strlen(start)), 1) == XML_STATUS_OK;
}

void CXmlParser::StartElementHandler(void* data, const char* name, const char** attr) {
  CXmlParser* self = static_cast<CXmlParser*>(data);
  CXmlNode* node = new CXmlNode(name);
  // attr alternates names and values up to a null: "id", "7", null adds one attribute.
  for (int i = 0; attr != nullptr && attr[i] != nullptr && attr[i + 1] != nullptr; i += 2) {
    node->AddAttr(attr[i], attr[i + 1]);
  }
  self->NewNode(node);
}

void CXmlParser::EndElementHandler(void* data, const char*) { static_cast<CXmlParser*>(data)->ExitNode(); }

void CXmlParser::CharacterDataHandler(void* data, const XML_Char* s, int len) {
  CXmlParser* self = static_cast<CXmlParser*>(data);
  // s has no NUL at its end, so len must go along. Line breaks between child elements arrive here
  // too and replace the text the parent had.
  if (self->pCurrentNode != nullptr) self->pCurrentNode->SetData(s, len);
}

void CXmlParser::NewNode(CXmlNode* node) {
  if (node == nullptr) return;
  if (pCurrentNode == nullptr) pCurrentNode = root;
  pCurrentNode->AddChild(node);
  pCurrentNode = node;
}

void CXmlParser::ExitNode() {
  // The root has no parent, so the climb stops there and a surplus call changes nothing.
  if (pCurrentNode != nullptr && pCurrentNode->GetParent() != nullptr) pCurrentNode = pCurrentNode->GetParent();
}

void CXmlParser::Clear() {
  delete root;
  root = new CXmlNode("_root");
  pCurrentNode = root;
}

CXmlNode* CXmlParser::GetNodePtr(const std::string& nodeName) {
  return root != nullptr ? root->GetNodePtr(nodeName) : nullptr;
}

int CXmlParser::GetNodePtr(const std::string& nodeName, std::vector<CXmlNode*>& result) {
  return root != nullptr ? root->GetNodePtr(nodeName, result) : 0;
}

std::string CXmlParser::Find(const char* node, const char* attr, const std::vector<XmlAttr*>* pCondition,
                             bool findElement) {
  std::string val;
  if (root == nullptr) return val;
  // An element found with an empty text ends the search here; the attribute is tried only when no
  // element matched.
  if (findElement && root->FindElement(node, val, "", "")) return val;
  return root->Find(node, attr, val, pCondition) ? val : std::string();
}

std::string CXmlParser::FindElement(const char* node, const char* conNode, const char* conVal) {
  std::string val;
  if (root == nullptr || !root->FindElement(node, val, conNode, conVal != nullptr ? conVal : "")) return std::string();
  return val;
}

CXmlNode* CXmlParser::Search(int count, ...) {
  va_list args;
  va_start(args, count);
  CXmlNode* node = Search(args, count);
  va_end(args);
  return node;
}

// The list must hold count C strings. Each step takes the first match without going back: for "a",
// "b" the result is null when the first a has no b, even if a second a has one.
CXmlNode* CXmlParser::Search(va_list& args, int count) {
  if (count <= 0) return nullptr;
  CXmlNode* node = root;
  for (int i = 0; i < count && node != nullptr; ++i) {
    const char* name = va_arg(args, const char*);
    node = name != nullptr ? node->GetNodePtr(name) : nullptr;
  }
  return node;
}

std::string CXmlParser::FormatAsString(const std::string* tags, int num) {
  std::string text;
  if (root == nullptr || root->GetChildCount() == 0) return text;
  if (tags == nullptr) {
    root->GetChildAt(0)->WriteToBuffer(text);
    return text;
  }
  for (int i = 0; i < num; ++i) {
    // Output follows the order of tags, not of the document; a tag without a match is skipped, and
    // one given twice is written twice.
    if (CXmlNode* node = GetNodePtr(tags[i])) node->WriteToBuffer(text);
  }
  return text;
}
