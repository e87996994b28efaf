// One XML document parsed by expat into a CXmlNode tree under a synthetic
// root, with the document-level lookups the camera families use.
//
// Parse hands expat the text from the first '<' behind the XML declaration
// (the declaration never goes to expat); an encoding the declaration names
// is given to expat and the declaration kept as the header. An element's
// text is the last chunk of character data expat delivered inside it: expat
// splits text at line breaks and references, so "x &amp; y" leaves " y".
//
// Not thread-safe: one thread at a time; the expat handlers run inside
// Parse on the caller's thread.
#pragma once

#include <expat.h>

#include <cstdarg>
#include <queue>
#include <string>
#include <vector>

#include "xmldom/XmlNode.h"

typedef XML_Parser (*pfnXML_ParserCreate)(const XML_Char*);
typedef void (*pfnXML_ParserFree)(XML_Parser);
typedef void (*pfnXML_SetUserData)(XML_Parser, void*);
typedef void (*pfnXML_SetElementHandler)(XML_Parser, XML_StartElementHandler, XML_EndElementHandler);
typedef void (*pfnXML_SetCharacterDataHandler)(XML_Parser, XML_CharacterDataHandler);
typedef enum XML_Status (*pfnXML_Parse)(XML_Parser, const char*, int, int);

class CXmlParser {
 public:
  CXmlParser();
  ~CXmlParser();
  CXmlParser(const CXmlParser&) = delete;
  CXmlParser& operator=(const CXmlParser&) = delete;

  // Builds a new tree whose root is named title from the text in buf (len
  // its length; the text itself runs to its NUL). False for a null buffer,
  // a length not above 0, or a document expat refuses (the elements built
  // before it stopped stay).
  bool Parse(const char* buf, int len, const std::string& title);
  // With findElement, the text of the first element named node (see
  // CXmlNode::FindElement); else, or when there is none, the attribute attr
  // of the first element named node meeting the conditions. "" when none.
  std::string Find(const char* node, const char* attr, const std::vector<XmlAttr*>* pCondition, bool findElement);
  std::string FindElement(const char* node, const char* conNode, const char* conVal);
  int GetNodePtr(const std::string& nodeName, std::vector<CXmlNode*>& result);
  // A path of count element names from the root, each the first direct
  // child so named; null when a step finds nothing or count is 0.
  CXmlNode* Search(int count, ...);
  CXmlNode* Search(va_list& args, int count);
  // The top-level elements named by the first num tags, as text; with null
  // tags the document element only.
  std::string FormatAsString(const std::string* tags, int num);
  // Kept for callers of the interface: an empty queue.
  std::queue<CXmlNode*> Enum(int, int&) { return std::queue<CXmlNode*>(); }
  // The declaration of the last parsed document that named an encoding.
  const char* GetHeaderString() const { return header.c_str(); }
  CXmlNode* GetRoot() const { return root; }
  // An empty root named "_root"; the header stays.
  void Clear();
  // The tree-building steps of the handlers.
  void NewNode(CXmlNode* node);
  void ExitNode();

 private:
  CXmlNode* GetNodePtr(const std::string& nodeName);
  // The encoding a text names (a new array the caller frees, or null); the
  // declaration up to the '>' behind it becomes the header.
  char* GetXmlEncoding(const char* xml);
  static void StartElementHandler(void* data, const char* name, const char** attr);
  static void EndElementHandler(void* data, const char* name);
  static void CharacterDataHandler(void* data, const XML_Char* s, int len);

  XML_Parser parser = nullptr;
  CXmlNode* pCurrentNode = nullptr;
  CXmlNode* root = nullptr;
  int orgDataLen = 0;
  std::string header;
  pfnXML_ParserCreate pXML_ParserCreate;
  pfnXML_ParserFree pXML_ParserFree;
  pfnXML_SetUserData pXML_SetUserData;
  pfnXML_SetElementHandler pXML_SetElementHandler;
  pfnXML_SetCharacterDataHandler pXML_SetCharacterDataHandler;
  pfnXML_Parse pXML_Parse;
};
