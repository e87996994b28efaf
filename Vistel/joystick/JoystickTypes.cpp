/*
 * Compares controller identities and converts them to and from text. InstanceGuidText and
 * ParseInstanceGuid apply the same byte swaps in opposite directions, so a GUID written and read
 * back is unchanged; alter one only with the other.
 */
#include "Vistel/joystick/JoystickTypes.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace vistel {

bool JoystickInstanceGuid::operator==(const JoystickInstanceGuid& o) const {
  return std::memcmp(bytes, o.bytes, sizeof bytes) == 0;
}

bool JoystickInstanceGuid::IsNull() const { return *this == JoystickInstanceGuid(); }

std::string InstanceGuidText(const JoystickInstanceGuid& g) {
  const uint8_t* b = g.bytes;
  // The first three groups are numbers stored lowest byte first: bytes 01 02 03 04 print as
  // 04030201.
  const unsigned d1 = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<unsigned>(b[3]) << 24);
  const unsigned d2 = b[4] | (b[5] << 8);
  const unsigned d3 = b[6] | (b[7] << 8);
  char text[64];
  // The settings file's own letter cases.
  std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02X-%02x%02X%02x%02X%02x%02X}", d1, d2, d3, b[8], b[9], b[10],
                b[11], b[12], b[13], b[14], b[15]);
  return text;
}

bool ParseInstanceGuid(const std::string& text, JoystickInstanceGuid& guid) {
  std::string t = text;
  // Braces come off only as a pair; a text with just one has 37 characters and fails the next
  // test.
  if (t.size() == 38 && t.front() == '{' && t.back() == '}') t = t.substr(1, 36);
  if (t.size() != 36) return false;
  std::string hex;
  for (size_t i = 0; i < t.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash) {
      if (t[i] != '-') return false;
      continue;
    }
    if (!std::isxdigit(static_cast<unsigned char>(t[i]))) return false;
    hex += t[i];
  }
  uint8_t v[16];
  for (int i = 0; i < 16; ++i) v[i] = static_cast<uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
  // Data1, Data2 and Data3 are written most significant digit first.
  const uint8_t order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  // Undoes that swap: the text's first pair, v[0], goes to bytes[3]. Nothing is written to guid
  // before every check has passed.
  for (int i = 0; i < 16; ++i) guid.bytes[order[i]] = v[i];
  return true;
}

}  // namespace vistel
