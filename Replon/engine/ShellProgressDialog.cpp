/*
 * Keeps the window's texts, options and position in members and passes them to the desktop
 * services while the window is up. Start sends what was stored before it, and later line and
 * position changes go out at once. Every position goes through Report, whose answer is also how a
 * cancel is noticed, so HasUserCancelled sends the current position again in order to ask.
 */
#include "Replon/engine/ShellProgressDialog.h"

#include "clientkit/platform/UiServices.h"

namespace replon {

CShellProgressDialog::CShellProgressDialog(const std::string& title, const std::string& cancelText, int animationId)
    : m_title(title), m_cancelText(cancelText), m_animationId(animationId) {}

CShellProgressDialog::~CShellProgressDialog() {
  if (m_bStarted) clientkit::Ui().ProgressEnd();
}

HRESULT CShellProgressDialog::Start(clientkit::HWND parent, BOOL centre) {
  if (m_bStarted) return S_OK;
  clientkit::ProgressSpec spec;
  spec.title = m_title;
  spec.cancelText = m_cancelText;
  spec.animationId = m_animationId;
  spec.range = kRange;
  spec.centre = centre != FALSE && parent != 0;
  spec.autoTime = m_bAutoTime;
  spec.minimizable = m_bMinimizable;
  spec.progressBar = m_bProgressBar;
  if (!clientkit::Ui().ProgressBegin(parent, spec)) return E_FAIL;
  m_bStarted = true;
  for (int i = 0; i < 3; ++i)
    if (!m_lines[i].empty()) clientkit::Ui().ProgressLine(i + 1, m_lines[i], m_compact[i]);
  Report();
  return S_OK;
}

HRESULT CShellProgressDialog::SetLine(int line, const std::string& text, BOOL compactPath) {
  if (line < 1 || line > 3) return E_FAIL;
  m_lines[line - 1] = text;
  m_compact[line - 1] = compactPath != FALSE;
  if (m_bStarted) clientkit::Ui().ProgressLine(line, text, compactPath != FALSE);
  return S_OK;
}

HRESULT CShellProgressDialog::SetTotal(DWORD done, DWORD total) {
  m_total = total;
  m_done = done;
  Report();
  return S_OK;
}

HRESULT CShellProgressDialog::SetProgress(DWORD done) {
  m_done = done;
  Report();
  return S_OK;
}

void CShellProgressDialog::Report() {
  if (!m_bStarted) return;
  // The product is taken in 64 bits: 30,000,000 of 40,000,000 gives 750, though the product is
  // past 32 bits. A total of 0 reports 0, and a position beyond the total is held at kRange.
  const uint64_t part = m_total ? static_cast<uint64_t>(m_done) * kRange / m_total : 0;
  // Once set, the cancel flag is not cleared again, so later polls keep answering TRUE.
  if (!clientkit::Ui().ProgressStep(static_cast<int>(part > kRange ? kRange : part))) m_bCancelled = true;
}

BOOL CShellProgressDialog::HasUserCancelled() {
  if (!m_bStarted) return FALSE;
  Report();
  return m_bCancelled ? TRUE : FALSE;
}

}  // namespace replon
