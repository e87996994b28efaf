// The message texts of the live server's login and connect error codes
// (600-610; any other code is an internal error), in the user's language.
//
// Any thread.
#pragma once

#include <string>

namespace clientkit {

// The text of a login or connect failure code. A copy: callers on the
// connect worker and the window thread must not share one buffer.
std::string GetServerErrorText(int code);

}  // namespace clientkit
