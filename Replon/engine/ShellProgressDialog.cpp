#include "Replon/engine/ShellProgressDialog.h"

#include "clientkit/platform/UiServices.h"

namespace replon {

CShellProgressDialog::CShellProgressDialog(const std::string& title, const std::string& cancelText, int animationId)
    : m_title(title), m_cancelText(cancelText), m_animationId(animationId) {}

CShellProgressDialog::~CShellProgressDialog() {
  if (m_bStarted) clientkit::Ui().ProgressEnd();
}

int CShellProgressDialog::Start(clientkit::HWND parent, BOOL centre) {
  (void)centre;
  if (m_bStarted) return 0;
  clientkit::Ui().ProgressBegin(parent, m_title, kRange);
  m_bStarted = true;
  return Report();
}

int CShellProgressDialog::SetLine(int line, const std::string& text, BOOL compactPath) {
  (void)compactPath;
  if (line < 1 || line > 3) return -1;
  m_lines[line - 1] = text;
  return 0;
}

int CShellProgressDialog::SetTotal(DWORD done, DWORD total) {
  m_total = total;
  m_done = done;
  return Report();
}

int CShellProgressDialog::SetProgress(DWORD done) {
  m_done = done;
  return Report();
}

int CShellProgressDialog::Report() {
  if (!m_bStarted) return 0;
  const uint64_t part = m_total ? static_cast<uint64_t>(m_done) * kRange / m_total : 0;
  if (!clientkit::Ui().ProgressStep(static_cast<int>(part > kRange ? kRange : part))) m_bCancelled = true;
  return 0;
}

BOOL CShellProgressDialog::HasUserCancelled() {
  if (!m_bStarted) return FALSE;
  Report();
  return m_bCancelled ? TRUE : FALSE;
}

}  // namespace replon
