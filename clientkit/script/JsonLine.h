// The JSON of the host's channel: one value per line. A small reader
// (objects, arrays, strings with escapes, numbers, true, false, null) and
// the writing of strings. Texts are UTF-8 bytes passed through.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace clientkit {

struct JsonValue {
  enum Type { kNull, kBool, kNumber, kString, kArray, kObject };
  Type type = kNull;
  bool b = false;
  double number = 0;
  std::string text;
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> fields;
  const JsonValue* Field(const std::string& name) const {
    auto it = fields.find(name);
    return it == fields.end() ? nullptr : &it->second;
  }
};

// The one value of a line (blanks around it allowed); false with error
// set for anything else. Nesting deeper than 64 is refused.
bool ParseJsonLine(const std::string& line, JsonValue& out, std::string& error);
// A JSON string literal of text.
std::string JsonString(const std::string& text);

}  // namespace clientkit
