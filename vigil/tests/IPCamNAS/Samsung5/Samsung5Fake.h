// The Samsung5 camera's web side for the tests: the kit's fake camera with
// Digest authentication, its capability, network and video pages, and its
// monitor pages pushing the reports a test queues. Strict: only the
// cameras' own request texts are served.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "support/camkit/FakeCamera.h"

namespace samsung5test {

class CSamsung5FakeCamera : public camkittest::CFakeCamera {
 public:
  CSamsung5FakeCamera();
  // "key:value" lines of a page.
  void Page(const std::string& submenu, const std::string& text);
  // Reports pushed on a monitor page ("input", "motion" or "analysis"),
  // one block every gapMs, the last one repeated.
  void Reports(const std::string& submenu, std::vector<std::string> blocks, int gapMs = 20);
  // Monitor connections made to a page.
  int MonitorConnections(const std::string& submenu) const;

 private:
  mutable CMutex m_pageMutex;
  std::map<std::string, std::string> m_pages GUARDED_BY(m_pageMutex);
  std::map<std::string, std::vector<std::string>> m_reports GUARDED_BY(m_pageMutex);
  std::map<std::string, int> m_monitors GUARDED_BY(m_pageMutex);
  int m_gapMs GUARDED_BY(m_pageMutex) = 20;
};

}  // namespace samsung5test
