/*
 * Reads and edits an XML tree through a cursor that starts at the root. Navigation moves the
 * cursor, while the value methods work on a named child of the current element and leave the
 * cursor in place. Strings cross from the ANSI code page to UTF-8 on the way in and back on the
 * way out; numbers are stored as text independent of the user's locale. One process-wide lock
 * covers loading and saving, but not the tree or cursor of an object.
 */
#include "clientkit/res/XmlUtil.h"

#include <locale.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "clientkit/platform/CodePage.h"

namespace clientkit {

namespace {

// Held while any object parses or writes a file.
std::mutex& FileLock() {
  static std::mutex lock;
  return lock;
}

// Numbers in the file do not follow the user's locale.
locale_t CLocale() {
  // Created once and kept for the life of the process.
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

}  // namespace

CXmlUtil::CXmlUtil() = default;
CXmlUtil::~CXmlUtil() = default;

LONG CXmlUtil::Load(const char* path) {
  auto tree = std::make_unique<CXmlTree>();
  CXmlTree::LoadResult r;
  {
    std::lock_guard<std::mutex> hold(FileLock());
    // A null path is reported like an unreadable file, as XMLUTIL_FILE_NOT_FOUND.
    r = path ? tree->LoadFile(path) : CXmlTree::XML_LOAD_IO_ERROR;
  }
  if (r != CXmlTree::XML_LOAD_OK || !tree->Root()) {
    m_tree.reset();
    // The cursor points into the tree, so it is cleared with it. A failed load thus also drops the
    // document held before.
    m_cursor = nullptr;
    return r == CXmlTree::XML_LOAD_IO_ERROR ? XMLUTIL_FILE_NOT_FOUND : XMLUTIL_FILE_INVALID;
  }
  m_tree = std::move(tree);
  m_cursor = m_tree->Root();
  return XMLUTIL_OK;
}

LONG CXmlUtil::Save(const char* path) {
  if (!m_tree || !m_tree->Root() || !path || !*path) return XMLUTIL_FILE_INVALID;
  std::lock_guard<std::mutex> hold(FileLock());
  return m_tree->SaveFile(path) ? XMLUTIL_OK : XMLUTIL_FILE_INVALID;
}

LONG CXmlUtil::GoToRoot() {
  if (!m_tree || !m_tree->Root()) return XMLUTIL_NOT_FOUND;
  m_cursor = m_tree->Root();
  return XMLUTIL_OK;
}

LONG CXmlUtil::GoToParent() {
  if (!m_cursor || !m_cursor->Parent()) return XMLUTIL_NOT_FOUND;
  m_cursor = m_cursor->Parent();
  return XMLUTIL_OK;
}

LONG CXmlUtil::OpenChild(const char* name) {
  CXmlElement* child = m_cursor && name ? m_cursor->FindChild(name) : nullptr;
  if (!child) return XMLUTIL_NOT_FOUND;
  m_cursor = child;
  return XMLUTIL_OK;
}

LONG CXmlUtil::CreateChild(const char* name) {
  if (!name) return XMLUTIL_NOT_FOUND;
  // With no document yet, the name becomes the root of a new one. Otherwise a child is added
  // without looking for an existing one; OpenChild enters those.
  if (!m_tree || !m_tree->Root()) {
    auto tree = std::make_unique<CXmlTree>();
    if (!tree->SetRoot(name)) return XMLUTIL_NOT_FOUND;
    m_tree = std::move(tree);
    m_cursor = m_tree->Root();
    return XMLUTIL_OK;
  }
  CXmlElement* child = m_cursor ? m_cursor->AddChild(name) : nullptr;
  if (!child) return XMLUTIL_NOT_FOUND;
  m_cursor = child;
  return XMLUTIL_OK;
}

LONG CXmlUtil::DeleteChild(const char* name) {
  if (!m_cursor || !name || m_cursor->RemoveChildren(name) == 0) return XMLUTIL_NOT_FOUND;
  return XMLUTIL_OK;
}

LONG CXmlUtil::SetText(const char* name, const std::string& utf8) {
  if (!m_cursor || !name) return XMLUTIL_NOT_FOUND;
  CXmlElement* child = m_cursor->FindChild(name);
  const bool added = child == nullptr;
  if (added) child = m_cursor->AddChild(name);
  if (!child) return XMLUTIL_NOT_FOUND;
  if (!child->SetContents(utf8)) {
    // Takes back the element just added, so a refused text leaves no empty child. No child of that
    // name existed before, so no older one is lost.
    if (added) m_cursor->RemoveChildren(name);
    return XMLUTIL_NOT_FOUND;
  }
  return XMLUTIL_OK;
}

LONG CXmlUtil::SetStringValue(const char* name, const std::string& ansiText) {
  std::string utf8;
  if (!CodePageToUtf8(AnsiCodePage(), ansiText, utf8)) return XMLUTIL_NOT_FOUND;
  return SetText(name, utf8);
}

LONG CXmlUtil::SetDWORDValue(const char* name, DWORD value) {
  char buf[16];
  snprintf(buf, sizeof(buf), "%u", value);
  return SetText(name, buf);
}

LONG CXmlUtil::SetBOOLValue(const char* name, BOOL value) { return SetDWORDValue(name, static_cast<DWORD>(value)); }

LONG CXmlUtil::SetFloatValue(const char* name, float value) {
  char buf[64];
  // uselocale switches the calling thread alone, and the old locale is restored right after. Under
  // a locale with a decimal comma 1.5 would otherwise be written "1,500".
  locale_t old = uselocale(CLocale());
  snprintf(buf, sizeof(buf), "%.3f", static_cast<double>(value));
  uselocale(old);
  return SetText(name, buf);
}

// The pointer leads into the tree, so it must be used before the tree changes.
const std::string* CXmlUtil::ChildText(const char* name) const {
  const CXmlElement* child = m_cursor && name ? m_cursor->FindChild(name) : nullptr;
  return child ? &child->Contents() : nullptr;
}

LONG CXmlUtil::QueryStringValue(const char* name, std::string& ansiText) {
  const std::string* text = ChildText(name);
  // The limit applies to the UTF-8 bytes, before conversion. On each failure ansiText keeps its
  // old value.
  if (!text || text->size() > kMaxValueBytes) return XMLUTIL_NOT_FOUND;
  std::string ansi;
  if (!Utf8ToCodePage(AnsiCodePage(), *text, ansi)) return XMLUTIL_NOT_FOUND;
  ansiText.swap(ansi);
  return XMLUTIL_OK;
}

LONG CXmlUtil::QueryDWORDValue(const char* name, DWORD& value) {
  const std::string* text = ChildText(name);
  if (!text) return XMLUTIL_NOT_FOUND;
  // Text without leading digits gives 0 and still returns XMLUTIL_OK; a missing child is what
  // gives XMLUTIL_NOT_FOUND.
  value = static_cast<DWORD>(strtoul(text->c_str(), nullptr, 10));
  return XMLUTIL_OK;
}

LONG CXmlUtil::QueryBOOLValue(const char* name, BOOL& value) {
  DWORD v = 0;
  const LONG err = QueryDWORDValue(name, v);
  if (err == XMLUTIL_OK) value = static_cast<BOOL>(v);
  return err;
}

LONG CXmlUtil::QueryFloatValue(const char* name, float& value) {
  const std::string* text = ChildText(name);
  if (!text) return XMLUTIL_NOT_FOUND;
  // Reads with the same "C" locale that SetFloatValue writes with, so the point is understood
  // under any user locale.
  value = strtof_l(text->c_str(), nullptr, CLocale());
  return XMLUTIL_OK;
}

}  // namespace clientkit
