#include "clientkit/script/JsonLine.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace clientkit {

namespace {

class Parser {
 public:
  explicit Parser(const std::string& s) : m_s(s) {}
  bool Parse(JsonValue& out, std::string& error) {
    if (!Value(out, 0)) {
      error = m_error.empty() ? "not JSON" : m_error;
      return false;
    }
    Blanks();
    if (m_i != m_s.size()) {
      error = "text after the value";
      return false;
    }
    return true;
  }

 private:
  void Blanks() {
    while (m_i < m_s.size() && (m_s[m_i] == ' ' || m_s[m_i] == '\t' || m_s[m_i] == '\r' || m_s[m_i] == '\n')) ++m_i;
  }
  bool Literal(const char* word) {
    size_t n = 0;
    while (word[n] != '\0') ++n;
    if (m_s.compare(m_i, n, word) != 0) return false;
    m_i += n;
    return true;
  }
  bool Value(JsonValue& v, int depth) {
    if (depth > 64) {
      m_error = "nested too deep";
      return false;
    }
    Blanks();
    if (m_i >= m_s.size()) return false;
    const char c = m_s[m_i];
    if (c == '{') return Object(v, depth);
    if (c == '[') return Array(v, depth);
    if (c == '"') {
      v.type = JsonValue::kString;
      return String(v.text);
    }
    if (Literal("true")) {
      v.type = JsonValue::kBool;
      v.b = true;
      return true;
    }
    if (Literal("false")) {
      v.type = JsonValue::kBool;
      return true;
    }
    if (Literal("null")) return true;
    return Number(v);
  }
  bool Number(JsonValue& v) {
    const size_t start = m_i;
    if (m_i < m_s.size() && m_s[m_i] == '-') ++m_i;
    size_t digits = 0;
    while (m_i < m_s.size() && (std::isdigit(static_cast<unsigned char>(m_s[m_i])) || m_s[m_i] == '.' ||
                                m_s[m_i] == 'e' || m_s[m_i] == 'E' || m_s[m_i] == '+' || m_s[m_i] == '-')) {
      digits += std::isdigit(static_cast<unsigned char>(m_s[m_i])) ? 1 : 0;
      ++m_i;
    }
    if (digits == 0) return false;
    const std::string text = m_s.substr(start, m_i - start);
    char* end = nullptr;
    v.number = std::strtod(text.c_str(), &end);
    if (*end != '\0') return false;
    v.type = JsonValue::kNumber;
    return true;
  }
  static void AppendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  bool Hex4(unsigned& out) {
    if (m_i + 4 > m_s.size()) return false;
    out = 0;
    for (int k = 0; k < 4; ++k) {
      const char h = m_s[m_i++];
      out <<= 4;
      if (h >= '0' && h <= '9') out |= static_cast<unsigned>(h - '0');
      else if (h >= 'a' && h <= 'f') out |= static_cast<unsigned>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F') out |= static_cast<unsigned>(h - 'A' + 10);
      else return false;
    }
    return true;
  }
  bool String(std::string& out) {
    ++m_i;  // the quote
    while (m_i < m_s.size()) {
      const char c = m_s[m_i++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (m_i >= m_s.size()) return false;
      const char e = m_s[m_i++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned cp = 0;
          if (!Hex4(cp)) return false;
          if (cp >= 0xD800 && cp < 0xDC00 && m_s.compare(m_i, 2, "\\u") == 0) {
            m_i += 2;
            unsigned low = 0;
            if (!Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(out, cp);
          break;
        }
        default: return false;
      }
    }
    return false;
  }
  bool Array(JsonValue& v, int depth) {
    v.type = JsonValue::kArray;
    ++m_i;
    Blanks();
    if (m_i < m_s.size() && m_s[m_i] == ']') {
      ++m_i;
      return true;
    }
    for (;;) {
      JsonValue item;
      if (!Value(item, depth + 1)) return false;
      v.items.push_back(std::move(item));
      Blanks();
      if (m_i >= m_s.size()) return false;
      if (m_s[m_i] == ']') {
        ++m_i;
        return true;
      }
      if (m_s[m_i++] != ',') return false;
    }
  }
  bool Object(JsonValue& v, int depth) {
    v.type = JsonValue::kObject;
    ++m_i;
    Blanks();
    if (m_i < m_s.size() && m_s[m_i] == '}') {
      ++m_i;
      return true;
    }
    for (;;) {
      Blanks();
      std::string name;
      if (m_i >= m_s.size() || m_s[m_i] != '"' || !String(name)) return false;
      Blanks();
      if (m_i >= m_s.size() || m_s[m_i++] != ':') return false;
      JsonValue item;
      if (!Value(item, depth + 1)) return false;
      v.fields[name] = std::move(item);
      Blanks();
      if (m_i >= m_s.size()) return false;
      if (m_s[m_i] == '}') {
        ++m_i;
        return true;
      }
      if (m_s[m_i++] != ',') return false;
    }
  }

  const std::string& m_s;
  size_t m_i = 0;
  std::string m_error;
};

}  // namespace

bool ParseJsonLine(const std::string& line, JsonValue& out, std::string& error) {
  out = JsonValue();
  return Parser(line).Parse(out, error);
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", c);
          out += esc;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace clientkit
