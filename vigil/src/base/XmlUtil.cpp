#include "base/XmlUtil.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/QvAssert.h"
#include "base/wxutil_linux.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Unsigned decimal as a 32-bit machine reads it: a value past 32 bits
// saturates, a leading '-' negates.
DWORD ParseDword(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && isspace(static_cast<unsigned char>(text[i]))) i++;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  uint64_t value = 0;
  bool overflow = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++) {
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    if (value > 0xFFFFFFFFu) {
      overflow = true;
      value = 0xFFFFFFFFu;
    }
  }
  if (overflow) return 0xFFFFFFFFu;
  return negative ? static_cast<DWORD>(0u - static_cast<DWORD>(value)) : static_cast<DWORD>(value);
}

}  // namespace

CQvCritSec CXmlUtil::m_CritSec;

CXmlUtil::CXmlUtil() = default;

CXmlUtil::~CXmlUtil() = default;

CXmlElement* CXmlUtil::CreateNewXML(const char* rootName) {
  ResetCurrentXML();
  auto tree = std::make_unique<CXmlTree>();
  CXmlElement* root = rootName ? tree->SetRoot(rootName) : nullptr;
  if (root == nullptr) return nullptr;
  m_XMLTree = std::move(tree);
  m_XMLKey = root;
  return root;
}

LONG CXmlUtil::Load(const char* fileName) {
  ResetCurrentXML();
  auto tree = std::make_unique<CXmlTree>();
  CXmlTree::LoadResult result;
  {
    CQvAutoLock hold(&m_CritSec);
    result = tree->LoadFile(fileName);
  }
  if (result == CXmlTree::XML_LOAD_IO_ERROR) return XMLUTIL_FILE_NOT_FOUND;
  if (result != CXmlTree::XML_LOAD_OK) return XMLUTIL_FILE_INVALID;
  m_XMLTree = std::move(tree);
  m_XMLKey = m_XMLTree->Root();
  return XMLUTIL_OK;
}

LONG CXmlUtil::Save(const char* fileName) {
  if (!m_XMLTree || fileName == nullptr || *fileName == '\0') return XMLUTIL_FILE_INVALID;
  CQvAutoLock hold(&m_CritSec);
  return m_XMLTree->SaveFile(fileName) ? XMLUTIL_OK : XMLUTIL_FILE_INVALID;
}

void CXmlUtil::ResetCurrentXML() {
  m_XMLKey = nullptr;
  m_XMLTree.reset();
}

bool CXmlUtil::HaveCursor() {
  if (m_XMLTree && m_XMLKey) return true;
  QV_ASSERT_FAILF("xml: no document or cursor");
  return false;
}

LONG CXmlUtil::GoToRoot() {
  if (!m_XMLTree || !m_XMLTree->Root()) {
    QV_ASSERT_FAILF("xml: no document");
    return XMLUTIL_NOT_FOUND;
  }
  m_XMLKey = m_XMLTree->Root();
  return XMLUTIL_OK;
}

LONG CXmlUtil::GoToParent() {
  if (!HaveCursor()) return XMLUTIL_NOT_FOUND;
  if (m_XMLKey->Parent() == nullptr) return XMLUTIL_NOT_FOUND;
  m_XMLKey = m_XMLKey->Parent();
  return XMLUTIL_OK;
}

LONG CXmlUtil::OpenChild(const char* pszValueName) {
  if (!HaveCursor()) return XMLUTIL_NOT_FOUND;
  CXmlElement* child = pszValueName ? m_XMLKey->FindChild(pszValueName) : nullptr;
  if (child == nullptr) return XMLUTIL_NOT_FOUND;
  m_XMLKey = child;
  return XMLUTIL_OK;
}

LONG CXmlUtil::CreateChild(const char* pszValueName) {
  if (!m_XMLTree) {
    if (CreateNewXML(pszValueName) != nullptr) return XMLUTIL_OK;
    QV_ASSERT_FAILF("xml: cannot start a document named \"%s\"", pszValueName ? pszValueName : "(null)");
    return XMLUTIL_NOT_FOUND;
  }
  if (!HaveCursor()) return XMLUTIL_NOT_FOUND;
  if (pszValueName == nullptr || m_XMLKey->AddChild(pszValueName) == nullptr) {
    QV_ASSERT_FAILF("xml: cannot add a child named \"%s\"", pszValueName ? pszValueName : "(null)");
    return XMLUTIL_NOT_FOUND;
  }
  m_XMLKey = m_XMLKey->FindChild(pszValueName);
  return XMLUTIL_OK;
}

LONG CXmlUtil::DeleteChild(const char* pszValueName) {
  if (!HaveCursor()) return XMLUTIL_NOT_FOUND;
  if (pszValueName == nullptr || m_XMLKey->RemoveChildren(pszValueName) == 0) return XMLUTIL_NOT_FOUND;
  return XMLUTIL_OK;
}

LONG CXmlUtil::GetName(char* name) {
  if (!HaveCursor()) return XMLUTIL_NOT_FOUND;
  if (name == nullptr) return XMLUTIL_NOT_FOUND;
  memcpy(name, m_XMLKey->Name().c_str(), m_XMLKey->Name().size() + 1);
  return XMLUTIL_OK;
}

LONG CXmlUtil::GetChildCount(DWORD& dCount) {
  if (!HaveCursor()) return XMLUTIL_NOT_FOUND;
  dCount = static_cast<DWORD>(m_XMLKey->ChildCount());
  return XMLUTIL_OK;
}

const std::string* CXmlUtil::ValueText(const char* name, LONG& err) {
  err = XMLUTIL_NOT_FOUND;
  if (!HaveCursor()) return nullptr;
  const CXmlElement* child = name ? m_XMLKey->FindChild(name) : nullptr;
  if (child == nullptr || !child->HasContents()) return nullptr;
  err = XMLUTIL_OK;
  return &child->Contents();
}

LONG CXmlUtil::QueryStringValue(const char* pszValueName, QvString& pszValue) {
  LONG err;
  const std::string* text = ValueText(pszValueName, err);
  if (text) pszValue = QvString(*text);
  return err;
}

LONG CXmlUtil::QueryStringValue(const char* pszValueName, char* pszValue, DWORD dwStrLength) {
  LONG err;
  const std::string* text = ValueText(pszValueName, err);
  if (text == nullptr) return err;
  if (pszValue == nullptr || text->size() >= dwStrLength) return XMLUTIL_NOT_FOUND;
  memcpy(pszValue, text->c_str(), text->size() + 1);
  return XMLUTIL_OK;
}

LONG CXmlUtil::QueryStringValue(const char* pszValueName, char* pszValue, ULONG* pnChars) {
  if (pnChars == nullptr) return XMLUTIL_NOT_FOUND;
  return QueryStringValue(pszValueName, pszValue, static_cast<DWORD>(*pnChars));
}

LONG CXmlUtil::QueryStringValueEx(char* szValue, const char* lpszValueName, DWORD* pdwCount) {
  if (pdwCount == nullptr) return XMLUTIL_NOT_FOUND;
  return QueryStringValue(lpszValueName, szValue, *pdwCount);
}

LONG CXmlUtil::QueryDWORDValue(const char* pszValueName, DWORD& dwValue) {
  LONG err;
  const std::string* text = ValueText(pszValueName, err);
  if (text) dwValue = ParseDword(*text);
  return err;
}

LONG CXmlUtil::QueryIntValue(const char* pszValueName, int& iValue) {
  DWORD value = 0;
  LONG err = QueryDWORDValue(pszValueName, value);
  if (err == XMLUTIL_OK) iValue = static_cast<int>(value);
  return err;
}

LONG CXmlUtil::QueryBOOLValue(const char* pszValueName, BOOL& bValue) {
  DWORD value = 0;
  LONG err = QueryDWORDValue(pszValueName, value);
  if (err == XMLUTIL_OK) bValue = static_cast<BOOL>(value);
  return err;
}

LONG CXmlUtil::QueryBinaryValue(BYTE* lpData, DWORD& cbData, const char* lpszValueName) {
  LONG err;
  const std::string* text = ValueText(lpszValueName, err);
  if (text == nullptr) return err;
  size_t bytes = text->size() / 2;
  for (char c : *text) {
    if (HexDigit(c) < 0) return XMLUTIL_NOT_FOUND;
  }
  if (bytes > cbData || (bytes > 0 && lpData == nullptr)) return XMLUTIL_NOT_FOUND;
  for (size_t i = 0; i < bytes; i++) {
    lpData[i] = static_cast<BYTE>(HexDigit((*text)[2 * i]) * 16 + HexDigit((*text)[2 * i + 1]));
  }
  cbData = static_cast<DWORD>(bytes);
  return XMLUTIL_OK;
}

LONG CXmlUtil::QueryValueEx(ULONGLONG& value, const char* lpszValueName) {
  BYTE image[8];
  DWORD size = sizeof(image);
  LONG err = QueryBinaryValue(image, size, lpszValueName);
  if (err != XMLUTIL_OK) return err;
  if (size != sizeof(image)) return XMLUTIL_NOT_FOUND;
  ULONGLONG read = 0;
  for (int i = 7; i >= 0; i--) read = (read << 8) | image[i];
  value = read;
  return XMLUTIL_OK;
}

LONG CXmlUtil::QueryValueEx(ULONGLONG& value, ULONGLONG defValue, const char* lpszValueName) {
  value = defValue;
  return QueryValueEx(value, lpszValueName);
}

LONG CXmlUtil::SetStringValue(const char* pszValueName, const char* pszValue) {
  if (!HaveCursor()) return XMLUTIL_NOT_FOUND;
  if (pszValueName == nullptr || pszValue == nullptr || !CXmlTree::IsValidText(pszValue)) return XMLUTIL_NOT_FOUND;
  // Names are distinct within an element; a second write replaces the text.
  CXmlElement* child = m_XMLKey->FindChild(pszValueName);
  if (child == nullptr) child = m_XMLKey->AddChild(pszValueName);
  if (child == nullptr) return XMLUTIL_NOT_FOUND;
  child->SetContents(pszValue);
  return XMLUTIL_OK;
}

LONG CXmlUtil::SetStringValue(const char* pszValueName, QvString& pszValue) {
  return SetStringValue(pszValueName, pszValue.c_str());
}

LONG CXmlUtil::SetValueEx(const char* szValue, const char* lpszValueName) {
  return SetStringValue(lpszValueName, szValue);
}

LONG CXmlUtil::SetDWORDValue(const char* pszValueName, DWORD dwValue) {
  char text[16];
  snprintf(text, sizeof(text), "%u", dwValue);
  return SetStringValue(pszValueName, text);
}

LONG CXmlUtil::SetIntValue(const char* pszValueName, int iValue) {
  return SetDWORDValue(pszValueName, static_cast<DWORD>(iValue));
}

LONG CXmlUtil::SetBOOLValue(const char* pszValueName, BOOL dwValue) {
  return SetDWORDValue(pszValueName, static_cast<DWORD>(dwValue));
}

LONG CXmlUtil::SetValueEx(DWORD dwValue, const char* lpszValueName) { return SetDWORDValue(lpszValueName, dwValue); }

LONG CXmlUtil::SetBinaryValue(BYTE* lpData, DWORD cbData, const char* lpszValueName) {
  if (lpData == nullptr && cbData > 0) return XMLUTIL_NOT_FOUND;
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(static_cast<size_t>(cbData) * 2);
  for (DWORD i = 0; i < cbData; i++) {
    text += kHex[lpData[i] >> 4];
    text += kHex[lpData[i] & 0x0F];
  }
  return SetStringValue(lpszValueName, text.c_str());
}

BOOL CXmlUtil::PrintAllItem(CXmlElement* element) {
  if (element == nullptr) return TRUE;
  volatile size_t seen = element->Contents().size();
  (void)seen;
  for (size_t i = 0; i < element->ChildCount(); i++) PrintAllItem(element->ChildAt(i));
  return FALSE;
}
