// The scrambling of login passwords on the wire: RC4, started afresh each
// call, so scrambling and unscrambling are one operation. It hides the
// password from a casual look only: anyone with the key (a setting whose
// default every recorder and client shares) reads it back.
#pragma once

#include <cstddef>
#include <string>

namespace clientkit {

constexpr const char* kDefaultLoginScrambleKey = "kq7-Rv2.Mz4p";

// In place over len bytes; an empty key selects kDefaultLoginScrambleKey.
void ScrambleLogin(char* data, size_t len, const std::string& key);

}  // namespace clientkit
