// CShellProgressDialog: the progress window of the engine's long tasks (the
// search of a recorder's range, exports) with a cancel button, through the
// desktop services' progress window. Positions go out as thousandths of
// the total; a cancel is seen at the next step.
//
// Lines and options set before Start are kept and go out when the window
// shows. A start that fails leaves the wrapper unstarted: later calls only
// keep their values, and nothing closes a window that never opened.
//
// Used by one thread (the engine's) at a time.
#pragma once

#include <string>

#include "base/Types.h"
#include "clientkit/platform/WinTypes.h"

namespace replon {

class CShellProgressDialog {
 public:
  static constexpr int kRange = 1000;

  CShellProgressDialog(const std::string& title, const std::string& cancelText, int animationId);
  ~CShellProgressDialog();
  CShellProgressDialog(const CShellProgressDialog&) = delete;
  CShellProgressDialog& operator=(const CShellProgressDialog&) = delete;

  // Shows the window owned by parent, centred on it when centre is set.
  // S_OK on success (also when already shown), E_FAIL when no window could
  // be shown.
  HRESULT Start(clientkit::HWND parent, BOOL centre);
  HRESULT StartModeless() { return Start(0, FALSE); }
  // Lines 1-3 of the window's text; E_FAIL for other lines.
  HRESULT SetLine(int line, const std::string& text, BOOL compactPath = FALSE);
  HRESULT SetTotal(DWORD done, DWORD total);
  HRESULT SetProgress(DWORD done);
  BOOL HasUserCancelled();
  // Options, all on from the constructor; they take effect at Start.
  void SetAutoTime(BOOL on) { m_bAutoTime = on != FALSE; }
  void SetMinimizable(BOOL on) { m_bMinimizable = on != FALSE; }
  void SetShowProgressBar(BOOL on) { m_bProgressBar = on != FALSE; }

  bool Started() const { return m_bStarted; }
  const std::string& Line(int line) const { return m_lines[line >= 1 && line <= 3 ? line - 1 : 0]; }
  DWORD Total() const { return m_total; }
  DWORD Done() const { return m_done; }

 private:
  void Report();

  std::string m_title, m_cancelText;
  int m_animationId = 0;
  bool m_bStarted = false;
  bool m_bCancelled = false;
  bool m_bAutoTime = true, m_bMinimizable = true, m_bProgressBar = true;
  DWORD m_total = 0, m_done = 0;
  std::string m_lines[3];
  bool m_compact[3] = {false, false, false};
};

}  // namespace replon
