// A small XML element tree: load a file (through expat), walk, query, add,
// edit and write it back. Made for settings files, where every element holds
// either child elements or a text.
//
// Texts and attribute values are held decoded (entities resolved, UTF-8).
// The writer escapes & < > " ' (and carriage returns, which a parser would
// otherwise turn into line feeds), so any text that the tree accepts reads
// back unchanged. Texts and names that XML 1.0 cannot carry (bytes that are
// not UTF-8, control characters, names such as "a b") are refused when they
// are set, so a written file is always well-formed.
//
// An element either has a text (possibly empty, written "<a></a>") or has
// none (written "<a/>"); reading keeps that difference. Whitespace between
// child elements is layout and is dropped on reading. Comments, processing
// instructions and the document type are not kept.
//
// Threads: a tree belongs to one thread at a time; it has no lock.
// Ownership: a tree owns its root; an element owns its children. Element
// pointers stay valid until the element or an ancestor is removed, or the
// tree is cleared, loaded or given a new root.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CXmlElement {
 public:
  typedef std::vector<std::pair<std::string, std::string>> Attributes;

  // REQUIRES: name is a valid name (CXmlTree::IsValidName).
  explicit CXmlElement(const std::string& name, CXmlElement* parent = nullptr);
  CXmlElement(const CXmlElement&) = delete;
  CXmlElement& operator=(const CXmlElement&) = delete;

  const std::string& Name() const { return m_name; }
  CXmlElement* Parent() const { return m_parent; }

  bool HasContents() const { return m_hasContents; }
  // The text; empty when there is none.
  const std::string& Contents() const { return m_contents; }
  // false (nothing changed) when XML cannot carry the text.
  bool SetContents(const std::string& text);
  void ClearContents();

  size_t ChildCount() const { return m_children.size(); }
  // REQUIRES: i < ChildCount().
  CXmlElement* ChildAt(size_t i) const { return m_children[i].get(); }
  // The first child of that name, or null.
  CXmlElement* FindChild(const std::string& name) const;
  // Appends a child; null when the name is not a valid name.
  CXmlElement* AddChild(const std::string& name);
  // Removes every child of that name; returns how many.
  size_t RemoveChildren(const std::string& name);

  const Attributes& GetAttributes() const { return m_attributes; }
  // The value, or null when the attribute is absent.
  const std::string* FindAttribute(const std::string& name) const;
  // Adds or replaces; false when the name or value cannot be carried.
  bool SetAttribute(const std::string& name, const std::string& value);

 private:
  friend class CXmlTreeReader;

  std::string m_name;
  CXmlElement* m_parent;
  bool m_hasContents = false;
  std::string m_contents;
  Attributes m_attributes;
  std::vector<std::unique_ptr<CXmlElement>> m_children;
};

class CXmlTree {
 public:
  enum LoadResult {
    XML_LOAD_OK = 0,
    XML_LOAD_IO_ERROR,     // the file could not be opened or read
    XML_LOAD_PARSE_ERROR,  // not well-formed, or nested deeper than kMaxDepth
  };
  static constexpr int kMaxDepth = 256;

  CXmlTree() = default;
  CXmlTree(const CXmlTree&) = delete;
  CXmlTree& operator=(const CXmlTree&) = delete;

  // The root element, or null for an empty tree.
  CXmlElement* Root() const { return m_root.get(); }
  // Replaces the whole document by a lone root; null when the name is invalid.
  CXmlElement* SetRoot(const std::string& name);
  void Clear() { m_root.reset(); }

  // Replace the document by the parsed one. On failure the tree is empty and
  // error (when given) receives a line naming the problem.
  LoadResult LoadFile(const char* path, std::string* error = nullptr);
  LoadResult LoadString(const std::string& text, std::string* error = nullptr);

  // The document with an XML 1.0 / UTF-8 declaration; empty for an empty tree.
  std::string ToString() const;
  // Writes ToString() to path atomically; false for an empty tree or a
  // failed write (the old file then stays).
  bool SaveFile(const char* path) const;

  // A letter or '_', then letters, digits and "_.-" (ASCII only).
  static bool IsValidName(const std::string& name);
  // Valid UTF-8 holding only characters allowed in XML 1.0.
  static bool IsValidText(const std::string& text);

 private:
  std::unique_ptr<CXmlElement> m_root;
};
