// Loading of CXmlTree through expat.
#include <expat.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/XmlTree.h"

namespace {

struct ParseState {
  XML_Parser parser = nullptr;
  std::unique_ptr<CXmlElement> root;
  CXmlElement* current = nullptr;
  std::vector<std::string> texts;  // the character data of each open element
  bool tooDeep = false;
};

}  // namespace

// Builds elements from the parser's events. The parser has checked every name
// already; names that the tree would not write itself still read back.
class CXmlTreeReader {
 public:
  static void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    ParseState* state = static_cast<ParseState*>(data);
    if (state->texts.size() >= static_cast<size_t>(CXmlTree::kMaxDepth)) {
      state->tooDeep = true;
      XML_StopParser(state->parser, XML_FALSE);
      return;
    }
    CXmlElement* element;
    if (state->current == nullptr) {
      state->root = std::make_unique<CXmlElement>(name);
      element = state->root.get();
    } else {
      state->current->m_children.push_back(std::make_unique<CXmlElement>(name, state->current));
      element = state->current->m_children.back().get();
    }
    for (size_t i = 0; attributes[i] != nullptr && attributes[i + 1] != nullptr; i += 2) {
      element->m_attributes.emplace_back(attributes[i], attributes[i + 1]);
    }
    state->current = element;
    state->texts.emplace_back();
  }

  static void XMLCALL OnEnd(void* data, const XML_Char* /*name*/) {
    ParseState* state = static_cast<ParseState*>(data);
    CXmlElement* element = state->current;
    std::string text;
    text.swap(state->texts.back());
    state->texts.pop_back();
    // An empty-element tag ("<a/>") has no end tag of its own: no bytes.
    bool emptyTag = XML_GetCurrentByteCount(state->parser) == 0;
    bool keep = element->ChildCount() > 0 ? text.find_first_not_of(" \t\r\n") != std::string::npos
                                          : !(emptyTag && text.empty());
    if (keep) {
      element->m_contents.swap(text);
      element->m_hasContents = true;
    }
    state->current = element->Parent();
  }

  static void XMLCALL OnText(void* data, const XML_Char* text, int len) {
    ParseState* state = static_cast<ParseState*>(data);
    if (!state->texts.empty() && len > 0) state->texts.back().append(text, static_cast<size_t>(len));
  }
};

CXmlTree::LoadResult CXmlTree::LoadString(const std::string& text, std::string* error) {
  m_root.reset();
  if (text.size() > static_cast<size_t>(INT_MAX)) {
    if (error) *error = "file too large";
    return XML_LOAD_PARSE_ERROR;
  }
  ParseState state;
  state.parser = XML_ParserCreate(nullptr);
  if (state.parser == nullptr) {
    if (error) *error = "no memory for the parser";
    return XML_LOAD_PARSE_ERROR;
  }
  XML_SetUserData(state.parser, &state);
  XML_SetElementHandler(state.parser, CXmlTreeReader::OnStart, CXmlTreeReader::OnEnd);
  XML_SetCharacterDataHandler(state.parser, CXmlTreeReader::OnText);
  bool ok = XML_Parse(state.parser, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
  if (!ok && error) {
    char where[64];
    snprintf(where, sizeof(where), " at line %lu", static_cast<unsigned long>(XML_GetCurrentLineNumber(state.parser)));
    *error =
        (state.tooDeep ? std::string("elements nested too deep") : XML_ErrorString(XML_GetErrorCode(state.parser))) +
        std::string(where);
  }
  XML_ParserFree(state.parser);
  if (!ok || !state.root) return XML_LOAD_PARSE_ERROR;
  m_root = std::move(state.root);
  return XML_LOAD_OK;
}

CXmlTree::LoadResult CXmlTree::LoadFile(const char* path, std::string* error) {
  m_root.reset();
  FILE* fp = path ? fopen(path, "rbe") : nullptr;
  if (fp == nullptr) {
    if (error) *error = "cannot open the file";
    return XML_LOAD_IO_ERROR;
  }
  std::string text;
  char buffer[8192];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), fp)) > 0) text.append(buffer, n);
  bool readFailed = ferror(fp) != 0;
  fclose(fp);
  if (readFailed) {
    if (error) *error = "cannot read the file";
    return XML_LOAD_IO_ERROR;
  }
  return LoadString(text, error);
}
