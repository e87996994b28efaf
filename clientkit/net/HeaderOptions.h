// The header helpers of the clients: the recorder's parsers (one code
// serves both) and the forms only the clients use.
#pragma once

#include <cstdint>

#include "base/HeaderOptions.h"
#include "base/QvString_linux.h"

namespace clientkit {

using ::GetOptionAsBOOL;
using ::GetOptionAsDWORD;
using ::GetOptionAsFloat;
using ::GetOptionAsInt;
using ::GetOptionAsString;
using ::GetOptionAsStringLine;

inline bool GetOptionAsUINT64(const char* header, const char* key, unsigned long long& value) {
  return ::GetOptionAsDWORD64(header, key, value);
}

// Skips blanks after the key and copies exactly count characters. false
// (value unchanged) when the key is absent, count is negative or the text
// ends before count characters.
bool GetOptionAsStringLine(const char* header, const char* key, QvString& value, int count);

// The host of "scheme://host/path" (up to the next "/" or the end); false
// with an empty host when url has no "://". A port stays part of the host.
bool ParseUrlHost(const char* url, QvString& host);

}  // namespace clientkit
