// What the I/O box and I/O pin commands share: their plain-text error reply
// and the check of posted texts.
#pragma once

#include <string>

// "Content-type: text/plain", the no-cache lines, "Content-Length" and the
// body: the fixed sentence and the message, each ended by a line feed.
void CgiIOBoxError(const std::string& message);

// The parameter, or null when absent; bad is set when its value holds CR,
// LF or NUL (which no settings line can keep).
const char* CgiIOBoxText(const std::string& name, bool& bad);
