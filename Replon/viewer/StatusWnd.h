// CStatusWnd: the speed text of the viewer's status strip, read from the
// engine of one control instance. The strip itself is never shown.
//
// User-interface thread.
#pragma once

#include <string>

namespace replon {

// "1x" ... "16x", "1/2x" ... "1/16x" for the engine's speeds; empty for any
// other speed and during a fast search.
std::string SpeedText(float speed, bool fastSearching);

class CStatusWnd {
 public:
  void SetInstance(int instance) { m_nInstance = instance; }
  int Instance() const { return m_nInstance; }
  // Empty without an engine for the instance.
  void FormatSpeed(std::string& text) const;

 private:
  int m_nInstance = 0;
};

}  // namespace replon
