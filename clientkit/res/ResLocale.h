// The C run-time locale that month names and AM/PM markers come from. Ini
// files and the language loader ask for it; setlocale is not thread-safe,
// so the process sets it once, on the first request.
#pragma once

namespace clientkit {

void InitResLocale();

}  // namespace clientkit
