#include "base/XmlTree.h"

#include <algorithm>

#include "base/AtomicFile.h"

namespace {

// Decodes one UTF-8 sequence at text[i]; returns its length (0 when invalid)
// and the code point in cp.
size_t DecodeUtf8(const std::string& text, size_t i, unsigned& cp) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  size_t len;
  unsigned min;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    len = 2, min = 0x80, cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, min = 0x800, cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, min = 0x10000, cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + len > text.size()) return 0;
  for (size_t k = 1; k < len; k++) {
    const unsigned char cc = static_cast<unsigned char>(text[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (cc & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

bool IsXmlChar(unsigned cp) {
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
         cp >= 0x10000;
}

// Names are kept to ASCII letters, digits and "_.-": every parser reads
// those alike, and settings names never need more.
bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// inAttribute also protects the white space that attribute values would
// otherwise lose to normalisation.
void AppendEscaped(std::string& out, const std::string& text, bool inAttribute) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '\r': out += "&#13;"; break;
      case '\n': out += inAttribute ? "&#10;" : "\n"; break;
      case '\t': out += inAttribute ? "&#9;" : "\t"; break;
      default: out += c;
    }
  }
}

// layout: line breaks and indents around the element's tags.
void AppendElement(std::string& out, const CXmlElement& element, int depth, bool layout) {
  const std::string indent(layout ? static_cast<size_t>(depth) * 2 : 0, ' ');
  const char* lineEnd = layout ? "\n" : "";
  out += indent + "<" + element.Name();
  for (const auto& attribute : element.GetAttributes()) {
    out += " " + attribute.first + "=\"";
    AppendEscaped(out, attribute.second, true);
    out += "\"";
  }
  if (element.ChildCount() == 0 && !element.HasContents()) {
    out += "/>";
    out += lineEnd;
    return;
  }
  out += ">";
  AppendEscaped(out, element.Contents(), false);
  if (element.ChildCount() > 0) {
    // A text kept beside child elements would take in the layout's line
    // breaks and indents when read again (and grow on every save), so such
    // an element's children go without them.
    const bool mixed = element.Contents().find_first_not_of(" \t\r\n") != std::string::npos;
    const bool childLayout = layout && !mixed;
    if (childLayout) out += "\n";
    for (size_t i = 0; i < element.ChildCount(); i++) AppendElement(out, *element.ChildAt(i), depth + 1, childLayout);
    if (childLayout) out += indent;
  }
  out += "</" + element.Name() + ">";
  out += lineEnd;
}

}  // namespace

CXmlElement::CXmlElement(const std::string& name, CXmlElement* parent) : m_name(name), m_parent(parent) {}

bool CXmlElement::SetContents(const std::string& text) {
  if (!CXmlTree::IsValidText(text)) return false;
  m_contents = text;
  m_hasContents = true;
  return true;
}

void CXmlElement::ClearContents() {
  m_contents.clear();
  m_hasContents = false;
}

CXmlElement* CXmlElement::FindChild(const std::string& name) const {
  for (const auto& child : m_children) {
    if (child->m_name == name) return child.get();
  }
  return nullptr;
}

CXmlElement* CXmlElement::AddChild(const std::string& name) {
  if (!CXmlTree::IsValidName(name)) return nullptr;
  m_children.push_back(std::make_unique<CXmlElement>(name, this));
  return m_children.back().get();
}

size_t CXmlElement::RemoveChildren(const std::string& name) {
  size_t before = m_children.size();
  m_children.erase(std::remove_if(m_children.begin(), m_children.end(),
                                  [&name](const std::unique_ptr<CXmlElement>& c) { return c->m_name == name; }),
                   m_children.end());
  return before - m_children.size();
}

const std::string* CXmlElement::FindAttribute(const std::string& name) const {
  for (const auto& attribute : m_attributes) {
    if (attribute.first == name) return &attribute.second;
  }
  return nullptr;
}

bool CXmlElement::SetAttribute(const std::string& name, const std::string& value) {
  if (!CXmlTree::IsValidName(name) || !CXmlTree::IsValidText(value)) return false;
  for (auto& attribute : m_attributes) {
    if (attribute.first == name) {
      attribute.second = value;
      return true;
    }
  }
  m_attributes.emplace_back(name, value);
  return true;
}

CXmlElement* CXmlTree::SetRoot(const std::string& name) {
  if (!IsValidName(name)) return nullptr;
  m_root = std::make_unique<CXmlElement>(name);
  return m_root.get();
}

std::string CXmlTree::ToString() const {
  if (!m_root) return std::string();
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  AppendElement(out, *m_root, 0, true);
  return out;
}

bool CXmlTree::SaveFile(const char* path) const {
  if (!m_root || path == nullptr || *path == '\0') return false;
  return QvWriteFileAtomic(path, ToString());
}

bool CXmlTree::IsValidName(const std::string& name) {
  if (name.empty() || !IsNameStart(name[0])) return false;
  return std::all_of(name.begin() + 1, name.end(), IsNameChar);
}

bool CXmlTree::IsValidText(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    unsigned cp;
    size_t len = DecodeUtf8(text, i, cp);
    if (len == 0 || !IsXmlChar(cp)) return false;
    i += len;
  }
  return true;
}
