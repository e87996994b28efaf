#include "clientkit/platform/UiServices.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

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

bool RunOpener(const std::string& program, const std::string& target) {
  if (program.empty()) return false;
  // The exec error comes back through a pipe that a successful exec closes.
  int pipefd[2];
  if (pipe2(pipefd, O_CLOEXEC) != 0) return false;
  const pid_t child = fork();
  if (child < 0) {
    close(pipefd[0]);
    close(pipefd[1]);
    return false;
  }
  if (child == 0) {
    // The middle process ends at once, so the opener is nobody's zombie.
    const pid_t opener = fork();
    if (opener == 0) {
      setsid();
      char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(target.c_str()), nullptr};
      execvp(argv[0], argv);
      const int err = errno;
      if (write(pipefd[1], &err, sizeof err) < 0) _exit(127);
      _exit(127);
    }
    _exit(opener < 0 ? 1 : 0);
  }
  close(pipefd[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int err = 0;
  ssize_t n;
  while ((n = read(pipefd[0], &err, sizeof err)) < 0 && errno == EINTR) {
  }
  close(pipefd[0]);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}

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
