// CXmlUtil: typed values in an XML settings file, in the manner of a registry.
//
// The object holds one document (a CXmlTree) and a cursor on one of its
// elements. Values are the texts of the cursor's children, named after the
// value: numbers in decimal, binary values in hexadecimal. Typical writer:
// CreateChild(root), setters, CreateChild(group), setters, GoToParent(), ...,
// Save(path). Typical reader: Load(path), getters, OpenChild(group), getters,
// GoToParent().
//
// Results are the codes below. An operation that finds no document or no
// cursor, and a CreateChild whose child cannot be added, also write an
// assertion line. A failed operation changes nothing (a failed Load leaves
// the object without a document).
//
// Texts are stored as given and escaped by the writer, so every text that
// XML can carry (valid UTF-8 without control characters other than tab,
// line feed and carriage return) reads back unchanged; other texts are
// refused with XMLUTIL_NOT_FOUND.
//
// Threads: Load and Save of all objects are serialised by one process-wide
// lock, so no file is read while another thread rewrites it. An object is
// used by one thread at a time. Save replaces the file atomically (new files
// get mode 0600).
// Ownership: the object owns its document; returned element pointers stay
// valid until the document is reset, reloaded or the object destroyed.
#pragma once

#include <memory>

#include "base/QvString_linux.h"
#include "base/Types.h"
#include "base/XmlTree.h"

class CQvCritSec;

constexpr LONG XMLUTIL_OK = 0;
constexpr LONG XMLUTIL_FILE_NOT_FOUND = 2;   // Load: the file could not be read
constexpr LONG XMLUTIL_FILE_INVALID = 1006;  // Load: not well-formed; Save: no document, no name, write failed
constexpr LONG XMLUTIL_NOT_FOUND = 1168;     // anything else

class CXmlUtil {
 public:
  CXmlUtil();
  virtual ~CXmlUtil();
  CXmlUtil(const CXmlUtil&) = delete;
  CXmlUtil& operator=(const CXmlUtil&) = delete;

  // Starts a new document (replacing any) whose root is rootName; the root is
  // the cursor and the result. Null (no document) for an invalid name.
  CXmlElement* CreateNewXML(const char* rootName);
  LONG Load(const char* fileName);
  LONG Save(const char* fileName);
  void ResetCurrentXML();

  // Cursor.
  LONG GoToRoot();
  LONG GoToParent();  // XMLUTIL_NOT_FOUND at the root, cursor unchanged
  LONG OpenChild(const char* pszValueName);
  // Without a document starts one with this root. Otherwise adds a child of
  // that name and moves the cursor to the first child of that name.
  LONG CreateChild(const char* pszValueName);
  // Removes every child of the cursor with that name; XMLUTIL_NOT_FOUND
  // when there is none. The cursor stays.
  LONG DeleteChild(const char* pszValueName);
  // REQUIRES: name holds the cursor element's name and its terminator.
  LONG GetName(char* name);
  LONG GetChildCount(DWORD& dCount);

  // Getters read the text of the cursor's first child named pszValueName and
  // leave the cursor; XMLUTIL_NOT_FOUND when it is missing or has no text.
  LONG QueryStringValue(const char* pszValueName, QvString& pszValue);
  // Copies the text when it is shorter than dwStrLength; else the buffer is untouched.
  LONG QueryStringValue(const char* pszValueName, char* pszValue, DWORD dwStrLength);
  LONG QueryStringValue(const char* pszValueName, char* pszValue, ULONG* pnChars);
  LONG QueryStringValueEx(char* szValue, const char* lpszValueName, DWORD* pdwCount);
  // Unsigned decimal; a leading '-' gives the two's complement, no digits 0.
  LONG QueryDWORDValue(const char* pszValueName, DWORD& dwValue);
  LONG QueryIntValue(const char* pszValueName, int& iValue);
  LONG QueryBOOLValue(const char* pszValueName, BOOL& bValue);
  // Pairs of hexadecimal digits, one byte each (an odd last digit is
  // ignored). cbData holds the buffer's size on entry and the number of
  // bytes on success; a text of more bytes than that, or holding anything
  // but hexadecimal digits, gives XMLUTIL_NOT_FOUND.
  LONG QueryBinaryValue(BYTE* lpData, DWORD& cbData, const char* lpszValueName);
  // Exactly 8 bytes, the little-endian image of the number.
  LONG QueryValueEx(ULONGLONG& value, const char* lpszValueName);
  LONG QueryValueEx(ULONGLONG& value, ULONGLONG defValue, const char* lpszValueName);

  // Setters give the cursor's child of that name the text (adding the child
  // when there is none) and leave the cursor.
  LONG SetStringValue(const char* pszValueName, const char* pszValue);
  LONG SetStringValue(const char* pszValueName, QvString& pszValue);
  LONG SetValueEx(const char* szValue, const char* lpszValueName);
  LONG SetDWORDValue(const char* pszValueName, DWORD dwValue);  // "%u"
  LONG SetIntValue(const char* pszValueName, int iValue);       // as its 32 bits: -1 is "4294967295"
  LONG SetBOOLValue(const char* pszValueName, BOOL dwValue);
  LONG SetValueEx(DWORD dwValue, const char* lpszValueName);
  LONG SetBinaryValue(BYTE* lpData, DWORD cbData, const char* lpszValueName);  // "%02X" per byte

  // Visits element and its descendants, reading each text; produces nothing.
  // TRUE for a null element, else FALSE.
  BOOL PrintAllItem(CXmlElement* element);

 private:
  bool HaveCursor();  // writes an assertion line when false
  // The named child's text, or null (code in err).
  const std::string* ValueText(const char* name, LONG& err);

  // Held while any object parses or writes a file.
  static CQvCritSec m_CritSec;

  std::unique_ptr<CXmlTree> m_XMLTree;  // the document; null when there is none
  CXmlElement* m_XMLKey = nullptr;      // the cursor, an element of m_XMLTree
};
