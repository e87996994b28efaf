// The end of the page's input: leaving the page as the end of the
// JSON-lines channel does (ScriptHost.h), for a page window that was
// closed.
#pragma once

namespace clientkit {

// The host's standard input reads as ended from now on. GUI thread.
void EndPageInput();

}  // namespace clientkit
