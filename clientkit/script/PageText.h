// How a page reads the arguments of its control's events.
#pragma once

#include <string>
#include <vector>

#include "clientkit/script/ScriptControl.h"

namespace clientkit {

// A page text as the control escapes it ("&amp;", "&lt;", "&gt;",
// "&apos;", "&quot;", "&#xNNNN;") back to UTF-8; anything else stays.
std::string PageText(const std::string& escaped);

// The event's argument as text or number (empty or 0 when absent).
std::string ArgText(const std::vector<CtlValue>& args, size_t i);
long ArgLong(const std::vector<CtlValue>& args, size_t i);

}  // namespace clientkit
