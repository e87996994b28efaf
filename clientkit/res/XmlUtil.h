// clientkit::CXmlUtil: the clients' XML settings helper. One document and a
// cursor element; every operation returns 0 or an error number (2: the file
// cannot be read; 1006: not well-formed, or nothing to save; 1168: anything
// else). Parsing and writing are the recorder's XML tree (base/XmlTree.h);
// what differs from the recorder's helper is the clients' own: values are
// ANSI text converted to and from the UTF-8 of the file, an element without
// text reads as an empty value, a value of 1024 bytes or more is refused,
// CreateChild always appends, and DeleteChild and the float values exist.
//
// Threads: Load and Save of all objects are serialised by one process-wide
// lock; an object is used by one thread at a time.
#pragma once

#include <memory>
#include <string>

#include "base/Types.h"
#include "base/XmlTree.h"

namespace clientkit {

constexpr LONG XMLUTIL_OK = 0;
constexpr LONG XMLUTIL_FILE_NOT_FOUND = 2;
constexpr LONG XMLUTIL_FILE_INVALID = 1006;
constexpr LONG XMLUTIL_NOT_FOUND = 1168;

class CXmlUtil {
 public:
  CXmlUtil();
  virtual ~CXmlUtil();
  CXmlUtil(const CXmlUtil&) = delete;
  CXmlUtil& operator=(const CXmlUtil&) = delete;

  // A file that does not parse leaves the object without a document.
  LONG Load(const char* path);
  LONG Save(const char* path);

  LONG GoToRoot();
  LONG GoToParent();  // 1168 at the root
  LONG OpenChild(const char* name);
  // Without a document: a new one with this root. Otherwise appends a
  // child and moves the cursor to it.
  LONG CreateChild(const char* name);
  // Every child of that name; 1168 when there is none.
  LONG DeleteChild(const char* name);

  // The cursor's first child of that name gets the text (added when
  // missing). Texts are ANSI code page.
  LONG SetStringValue(const char* name, const std::string& ansiText);
  LONG SetDWORDValue(const char* name, DWORD value);  // "%u"
  LONG SetBOOLValue(const char* name, BOOL value);
  LONG SetFloatValue(const char* name, float value);  // "%.3f"

  // The text of the cursor's first child of that name, in the ANSI code
  // page; 1168 when it is missing, 1024 bytes or longer, or not text of
  // the code page.
  LONG QueryStringValue(const char* name, std::string& ansiText);
  LONG QueryDWORDValue(const char* name, DWORD& value);  // empty text: 0
  LONG QueryBOOLValue(const char* name, BOOL& value);
  LONG QueryFloatValue(const char* name, float& value);  // empty text: 0

  static constexpr size_t kMaxValueBytes = 1023;

 private:
  // The child's text in UTF-8, or null (1168).
  const std::string* ChildText(const char* name) const;
  LONG SetText(const char* name, const std::string& utf8);

  std::unique_ptr<CXmlTree> m_tree;
  CXmlElement* m_cursor = nullptr;
};

}  // namespace clientkit
