/*
 * Runs InitLocale once; callers arriving meanwhile wait until it has finished.
 */
#include "clientkit/res/ResLocale.h"

#include <mutex>

#include "clientkit/platform/CodePage.h"

namespace clientkit {

void InitResLocale() {
  static std::once_flag once;
  std::call_once(once, [] { InitLocale(); });
}

}  // namespace clientkit
