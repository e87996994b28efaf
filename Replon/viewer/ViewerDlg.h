// STAND-IN: the playback viewer until it is built. It keeps what the
// control tells it and every command word it is sent (Calls), holds the
// five callbacks the control gives it and runs the start-up login of the
// current server entry on its timer 1 (StartupLogin), reporting the
// account through the login callback. No window, no engine.
//
// Threads: the host's UI thread (its timer needs the thread's message loop).
#pragma once

#include <string>
#include <vector>

#include "base/Types.h"
#include "clientkit/platform/MessageBus.h"

namespace replon {

class IVolume;

typedef void (*ButtonStatusProc)(const char* name, int status, void* ctx);
typedef void (*StatusWndProc)(const char* date, const char* time, const char* elapse, const char* speed,
                              const char* cueIn, const char* cueOut, const char* channelStatus, void* ctx);
typedef void (*SliderPosProc)(const char* name, int pos, void* ctx);
typedef void (*LanguageFolderProc)(const char* path, void* ctx);
typedef void (*LoginAccountProc)(const char* user, const char* password, void* ctx);

class CViewerDlg {
 public:
  static constexpr int kTemplateId = 352;

  CViewerDlg();
  ~CViewerDlg();
  CViewerDlg(const CViewerDlg&) = delete;
  CViewerDlg& operator=(const CViewerDlg&) = delete;

  void SetInstanceIndex(int index) { m_nInstance = index; }
  int InstanceIndex() const { return m_nInstance; }
  void SetClientRect(int left, int top, int right, int bottom);
  void SetShowTrackbar(BOOL show) { m_bShowTrackbar = show; }
  BOOL ShowTrackbar() const { return m_bShowTrackbar; }
  void SetEmbedded(int embedded) { m_nEmbedded = embedded; }
  int Embedded() const { return m_nEmbedded; }
  // Set: the start-up login waits for the page (UserLoginServer).
  void SetWaitForPageLogin(BOOL wait) { m_bWaitForPage = wait; }
  BOOL WaitsForPageLogin() const { return m_bWaitForPage; }
  void SetButtonStatusCallback(ButtonStatusProc proc, void* ctx);
  void SetStatusWndCallback(StatusWndProc proc, void* ctx);
  void SetSliderPosCallback(SliderPosProc proc, void* ctx);
  void SetLanguageFolderCallback(LanguageFolderProc proc, void* ctx);
  void SetLoginAccountCallback(LoginAccountProc proc, void* ctx);
  // The viewer "window": starts the start-up login unless it waits.
  BOOL Create(int templateId, void* parent);
  bool IsCreated() const { return m_bCreated; }
  void DestroyWindow();
  // Timer 1 fires after ms and runs the start-up login.
  void SetStartupTimer(UINT ms);

  // Commands of the page's words.
  void OnPlay() { Record("OnPlay"); }
  void OnStop() { Record("OnStop"); }
  void OnPause() { Record("OnPause"); }
  void OnStepForward() { Record("OnStepForward"); }
  void OnStepBackward() { Record("OnStepBackward"); }
  void OnPrevious() { Record("OnPrevious"); }
  void OnNext() { Record("OnNext"); }
  void OnCueIn() { Record("OnCueIn"); }
  void OnCueOut() { Record("OnCueOut"); }
  void OnSpeedDown() { Record("OnSpeedDown"); }
  void OnSpeedUp() { Record("OnSpeedUp"); }
  void OnZoomIn() { Record("OnZoomIn"); }
  void OnZoomOut() { Record("OnZoomOut"); }
  void OnView1x1() { Record("OnView1x1"); }
  void OnView2x2() { Record("OnView2x2"); }
  void OnView3x3() { Record("OnView3x3"); }
  void OnView4x4() { Record("OnView4x4"); }
  void OnFullScreen() { Record("OnFullScreen"); }
  void OnViewActual() { Record("OnViewActual"); }
  void OnOpenRecord() { Record("OnOpenRecord"); }
  void OnMute() { Record("OnMute"); }
  void OnSetting() { Record("OnSetting"); }
  void OnBrowseMode() { Record("OnBrowseMode"); }
  void OnSearchMode() { Record("OnSearchMode"); }
  void OnSaveAvi() { Record("OnSaveAvi"); }
  void OnSaveImage() { Record("OnSaveImage"); }
  void OnPrint() { Record("OnPrint"); }
  void OnBackup() { Record("OnBackup"); }
  void OnShowPostProcess() { Record("OnShowPostProcess"); }
  void OnSliderRequest(const std::string& name, int code, int pos);
  void OnMonitorChanged() { ++m_nMonitorChecks; }

  // The master output (null: the system's controller) and the volume the
  // viewer shows.
  IVolume* VolumeOut() const { return m_pVolumeOut; }
  void SetVolumeOut(IVolume* volume) { m_pVolumeOut = volume; }
  int Volume() const { return m_nVolume; }
  void SetVolume(int volume) { m_nVolume = volume; }

  // The start-up login of the application's current server entry.
  void StartupLogin();

  const std::vector<std::string>& Calls() const { return m_calls; }
  int MonitorChecks() const { return m_nMonitorChecks; }
  int ClientWidth() const { return m_rect[2] - m_rect[0]; }
  int ClientHeight() const { return m_rect[3] - m_rect[1]; }
  // What the viewer would report, as it reports it.
  void ReportButton(const char* name, int status);
  void ReportStatus(const char* date, const char* time, const char* elapse, const char* speed, const char* cueIn,
                    const char* cueOut, const char* channelStatus);
  void ReportSlider(const char* name, int pos);
  void ReportLanguageFolder(const char* path);

 private:
  void Record(const std::string& call) { m_calls.push_back(call); }

  int m_nInstance = -1;
  int m_rect[4] = {0, 0, 0, 0};
  BOOL m_bShowTrackbar = FALSE;
  int m_nEmbedded = 0;
  BOOL m_bWaitForPage = FALSE;
  bool m_bCreated = false;
  ButtonStatusProc m_buttonProc = nullptr;
  void* m_buttonCtx = nullptr;
  StatusWndProc m_statusProc = nullptr;
  void* m_statusCtx = nullptr;
  SliderPosProc m_sliderProc = nullptr;
  void* m_sliderCtx = nullptr;
  LanguageFolderProc m_langProc = nullptr;
  void* m_langCtx = nullptr;
  LoginAccountProc m_loginProc = nullptr;
  void* m_loginCtx = nullptr;
  IVolume* m_pVolumeOut = nullptr;
  int m_nVolume = 0;
  int m_nMonitorChecks = 0;
  clientkit::HWND m_hwnd = 0;
  std::vector<std::string> m_calls;
};

}  // namespace replon
