// STAND-IN: the playback viewer until it is built (see ViewerDlg.h).
#include "Replon/viewer/ViewerDlg.h"

#include "Replon/control/ReplonApp.h"
#include "Replon/viewer/ServerLogin.h"

namespace replon {

namespace ck = clientkit;

namespace {
constexpr ck::UINT_PTR kStartupTimer = 1;
}

CViewerDlg::CViewerDlg() = default;

CViewerDlg::~CViewerDlg() { DestroyWindow(); }

void CViewerDlg::SetClientRect(int left, int top, int right, int bottom) {
  m_rect[0] = left;
  m_rect[1] = top;
  m_rect[2] = right;
  m_rect[3] = bottom;
}

void CViewerDlg::SetButtonStatusCallback(ButtonStatusProc proc, void* ctx) {
  m_buttonProc = proc;
  m_buttonCtx = ctx;
}

void CViewerDlg::SetStatusWndCallback(StatusWndProc proc, void* ctx) {
  m_statusProc = proc;
  m_statusCtx = ctx;
}

void CViewerDlg::SetSliderPosCallback(SliderPosProc proc, void* ctx) {
  m_sliderProc = proc;
  m_sliderCtx = ctx;
}

void CViewerDlg::SetLanguageFolderCallback(LanguageFolderProc proc, void* ctx) {
  m_langProc = proc;
  m_langCtx = ctx;
}

void CViewerDlg::SetLoginAccountCallback(LoginAccountProc proc, void* ctx) {
  m_loginProc = proc;
  m_loginCtx = ctx;
}

BOOL CViewerDlg::Create(int templateId, void*) {
  if (m_bCreated || templateId != kTemplateId) return FALSE;
  m_bCreated = true;
  if (ck::CMessageLoop* loop = ck::CMessageLoop::Current()) {
    m_hwnd = ck::CreateMessageWindow(*loop, [this](ck::HWND, UINT msg, ck::WPARAM wParam, ck::LPARAM) {
      if (msg == ck::WM_TIMER && wParam == kStartupTimer) {
        ck::KillTimer(m_hwnd, kStartupTimer);
        StartupLogin();
      }
      return ck::LRESULT(0);
    });
  }
  if (!m_bWaitForPage) SetStartupTimer(1);
  return TRUE;
}

void CViewerDlg::DestroyWindow() {
  if (m_hwnd != 0) {
    ck::KillTimer(m_hwnd, kStartupTimer);
    ck::DestroyMessageWindow(m_hwnd);
    m_hwnd = 0;
  }
  m_bCreated = false;
}

void CViewerDlg::SetStartupTimer(UINT ms) {
  Record("SetStartupTimer " + std::to_string(ms));
  if (m_hwnd != 0) ck::SetTimer(m_hwnd, kStartupTimer, ms);
}

void CViewerDlg::OnSliderRequest(const std::string& name, int code, int pos) {
  Record("OnSliderRequest " + name + " " + std::to_string(code) + " " + std::to_string(pos));
}

void CViewerDlg::StartupLogin() {
  Record("StartupLogin");
  CReplonApp& app = ReplonApp();
  const ServerEntry* e = app.GetCurrentServer();
  if (e == nullptr) return;
  const std::string user = e->user, password = e->password;
  CServerLoginModel login(app.GetCurrentServerIndex(), m_nInstance);
  if (login.OnOK(user, password) == CServerLoginModel::kLoggedIn && m_loginProc != nullptr)
    m_loginProc(user.c_str(), password.c_str(), m_loginCtx);
}

void CViewerDlg::ReportButton(const char* name, int status) {
  if (m_buttonProc != nullptr) m_buttonProc(name, status, m_buttonCtx);
}

void CViewerDlg::ReportStatus(const char* date, const char* time, const char* elapse, const char* speed,
                              const char* cueIn, const char* cueOut, const char* channelStatus) {
  if (m_statusProc != nullptr) m_statusProc(date, time, elapse, speed, cueIn, cueOut, channelStatus, m_statusCtx);
}

void CViewerDlg::ReportSlider(const char* name, int pos) {
  if (m_sliderProc != nullptr) m_sliderProc(name, pos, m_sliderCtx);
}

void CViewerDlg::ReportLanguageFolder(const char* path) {
  if (m_langProc != nullptr) m_langProc(path, m_langCtx);
}

}  // namespace replon
