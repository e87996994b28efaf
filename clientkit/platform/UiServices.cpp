#include "clientkit/platform/UiServices.h"

#include <atomic>
#include <cstdio>

#include "clientkit/platform/ChildProgram.h"
#include "clientkit/platform/PlatformSettings.h"

namespace clientkit {

namespace {

std::atomic<UiServices*> g_services{nullptr};

CHeadlessUiServices& Headless() {
  static CHeadlessUiServices services;
  return services;
}

}  // namespace

int DefaultMessageBoxAnswer(UINT style) {
  const UINT buttons = style & 0xF;
  int choices[3] = {IDOK, 0, 0};
  if (buttons == MB_OKCANCEL) {
    choices[0] = IDOK;
    choices[1] = IDCANCEL;
  } else if (buttons == MB_YESNO) {
    choices[0] = IDYES;
    choices[1] = IDNO;
  } else if (buttons == MB_YESNOCANCEL) {
    choices[0] = IDYES;
    choices[1] = IDNO;
    choices[2] = IDCANCEL;
  }
  const int which = (style & MB_DEFBUTTON3) != 0 ? 2 : (style & MB_DEFBUTTON2) != 0 ? 1 : 0;
  return choices[which] != 0 ? choices[which] : choices[0];
}

UiServices& Ui() {
  UiServices* s = g_services.load();
  return s != nullptr ? *s : Headless();
}

void SetUiServices(UiServices* services) { g_services = services; }

bool RunOpener(const std::string& program, const std::string& target) { return StartProgram(program, {target}); }

int CHeadlessUiServices::MessageBox(HWND, const std::string& text, const std::string& caption, UINT style) {
  fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
  return DefaultMessageBoxAnswer(style);
}

bool CHeadlessUiServices::SetClipboardText(const std::string& text) {
  std::lock_guard<std::mutex> g(m_mu);
  m_clipboard = text;
  return true;
}

bool CHeadlessUiServices::GetClipboardText(std::string& text) {
  std::lock_guard<std::mutex> g(m_mu);
  text = m_clipboard;
  return true;
}

bool CHeadlessUiServices::ShellOpen(const std::string& target) {
  return RunOpener(GetPlatformSettings().opener, target);
}

}  // namespace clientkit
