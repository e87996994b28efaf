// STAND-IN
// The viewer window of the live-view control until the control kit and the
// viewer window are built: it records every call the control makes, in
// order ("View1x1", "OnButtonDown BUTTON_PTZ_UP", ...), holds what the
// control sets before creation, and does the one thing a page relies on:
// once its login timer runs it logs the instance's recorder in with the
// recorder record's account, fills the page tree's item table with one
// item per camera and reports the account and the camera list through the
// notifications the control registered. Tests fire the other notifications
// through the Notify* calls.
//
// Threads: the thread of the message loop it was created on.
#pragma once

#include <string>
#include <vector>

#include "clientkit/platform/WinTypes.h"

namespace vistel {

typedef void (*EnablePTZControlFn)(int pan, int tilt, int zoom, int focus, int preset, int home, int digitalPtz,
                                   void* ctx);
typedef void (*ButtonStatusFn)(const char* name, int status, void* ctx);
typedef void (*TreeItemStatusFn)(int itemId, const char* status, void* ctx);
typedef void (*CameraInfoFn)(int count, const char* info, void* ctx);
typedef void (*ModifyCameraInfoFn)(const char* operation, int itemId, const char* status, void* ctx);
typedef void (*StatusWndFn)(const char* host, const char* camera, const char* connection, const char* bitrate,
                            void* ctx);
typedef void (*LbuttonUpFn)(int itemId, void* ctx);
typedef void (*LoginUserAccountFn)(const char* user, const char* password, void* ctx);

// Messages and commands the control sends the viewer.
constexpr unsigned kViewerShowEMapMessage = 2036;  // WM_USER+1012
constexpr int kFocusAutoCommand = 33942;
constexpr int kFocusNearCommand = 33943;
constexpr int kFocusFarCommand = 33944;

class CLiveViewerDlg {
 public:
  explicit CLiveViewerDlg(void* parent = nullptr);
  virtual ~CLiveViewerDlg();
  CLiveViewerDlg(const CLiveViewerDlg&) = delete;
  CLiveViewerDlg& operator=(const CLiveViewerDlg&) = delete;

  // Creates the window on the calling thread's message loop; false when the
  // thread has none.
  bool Create(int templateId, clientkit::HWND parent);
  clientkit::HWND GetSafeHwnd() const { return m_hwnd; }

  void SetWebServer(int enabled, const std::string& host, int pagePort);
  virtual void SetMgrIndex(int instance);
  void SetConnectAll(int flag);
  void SetClientRect(int left, int top, int right, int bottom);
  // Starts the login timer (the viewer's timer 0, 1 ms).
  void StartLoginTimer();

  void SetEnablePTZControlCallback(EnablePTZControlFn fn, void* ctx);
  void SetButtonStatusCallback(ButtonStatusFn fn, void* ctx);
  void SetTreeItemStatusCallback(TreeItemStatusFn fn, void* ctx);
  void SetCameraInfoCallback(CameraInfoFn fn, void* ctx);
  void SetModifyCameraInfoCallback(ModifyCameraInfoFn fn, void* ctx);
  void SetStatusWndCallback(StatusWndFn fn, void* ctx);
  void SetLbuttonUpCallback(LbuttonUpFn fn, void* ctx);
  void SetLoginUserAccountCallback(LoginUserAccountFn fn, void* ctx);

  int m_nDeferLogin = 0;
  int m_nInitialLayout = -1;
  std::string m_strInitialUrl[4];

  void View1x1() { Record("View1x1"); }
  void View2x2() { Record("View2x2"); }
  void View3x3() { Record("View3x3"); }
  void View4x4() { Record("View4x4"); }
  void ViewNxN() { Record("ViewNxN"); }
  void View6() { Record("View6"); }
  void View10() { Record("View10"); }
  void View13() { Record("View13"); }
  void View12_1() { Record("View12_1"); }
  void View16_1() { Record("View16_1"); }
  void AutoScan() { Record("AutoScan"); }
  void ViewFullScreen() { Record("ViewFullScreen"); }
  void DigitalZoomIn() { Record("DigitalZoomIn"); }
  void DigitalZoomOut() { Record("DigitalZoomOut"); }
  void Play() { Record("Play"); }
  void Stop() { Record("Stop"); }
  void Drop() { Record("Drop"); }
  void Playback() { Record("Playback"); }
  void Config() { Record("Config"); }
  void Login() { Record("Login"); }
  void Logout() { Record("Logout"); }
  virtual void OnButtonDown(const std::string& name) { Record("OnButtonDown " + name); }
  virtual void OnButtonUp(const std::string& name) { Record("OnButtonUp " + name); }
  virtual void ShowPresetSetMenu() { Record("ShowPresetSetMenu"); }
  virtual void ShowPresetGoMenu() { Record("ShowPresetGoMenu"); }
  virtual void ShowPatrolMenu() { Record("ShowPatrolMenu"); }
  virtual void ShowFocusMenu() { Record("ShowFocusMenu"); }
  void OnFocusCommand(int command) { Record("OnFocusCommand " + std::to_string(command)); }
  void ShowStartMenu() { Record("ShowStartMenu"); }
  void OpenIOControlPanel() { Record("OpenIOControlPanel"); }
  void OpenEMap() { Record("OpenEMap"); }
  void CloseEMapWindow() { Record("CloseEMapWindow"); }
  void SaveImage() { Record("SaveImage"); }
  void ToggleDigitalPTZ() { Record("ToggleDigitalPTZ"); }
  void ResetDigitalPTZ() { Record("ResetDigitalPTZ"); }
  void TrackDragPoint(int x, int y) { Record("TrackDragPoint " + std::to_string(x) + " " + std::to_string(y)); }
  void ConnectTreeItem(int id) { Record("ConnectTreeItem " + std::to_string(id)); }
  void DropTreeItem(int id) { Record("DropTreeItem " + std::to_string(id)); }
  void ShowTreeItemMenu(int x, int y, int id);
  void SelectTreeItemCamera(int id) { Record("SelectTreeItemCamera " + std::to_string(id)); }
  void StopEventSound() { Record("StopEventSound"); }
  void SaveSettings() { Record("SaveSettings"); }
  void UpdateDisplayMonitor() {}

  // What the control called, oldest first, and a way to start again.
  const std::vector<std::string>& Calls() const { return m_calls; }
  std::vector<std::string> TakeCalls();

  // The notifications, as the viewer would send them.
  void NotifyEnablePTZControl(int pan, int tilt, int zoom, int focus, int preset, int home, int digitalPtz);
  void NotifyButtonStatus(const char* name, int status);
  void NotifyTreeItemStatus(int itemId, const char* status);
  void NotifyCameraInfo(int count, const char* info);
  void NotifyModifyCameraInfo(const char* operation, int itemId, const char* status);
  void NotifyStatusWnd(const char* host, const char* camera, const char* connection, const char* bitrate);
  void NotifyLbuttonUp(int itemId);
  void NotifyLoginUserAccount(const char* user, const char* password);

 private:
  void Record(const std::string& call) { m_calls.push_back(call); }
  void RunLogin();
  clientkit::LRESULT OnMessage(unsigned msg, clientkit::WPARAM wParam);

  clientkit::HWND m_hwnd = 0;
  int m_nInstance = 0;
  int m_nNextItemId = 1;
  std::vector<std::string> m_calls;
  EnablePTZControlFn m_ptzFn = nullptr;
  void* m_ptzCtx = nullptr;
  ButtonStatusFn m_buttonFn = nullptr;
  void* m_buttonCtx = nullptr;
  TreeItemStatusFn m_treeFn = nullptr;
  void* m_treeCtx = nullptr;
  CameraInfoFn m_cameraFn = nullptr;
  void* m_cameraCtx = nullptr;
  ModifyCameraInfoFn m_modifyFn = nullptr;
  void* m_modifyCtx = nullptr;
  StatusWndFn m_statusFn = nullptr;
  void* m_statusCtx = nullptr;
  LbuttonUpFn m_lbuttonFn = nullptr;
  void* m_lbuttonCtx = nullptr;
  LoginUserAccountFn m_loginFn = nullptr;
  void* m_loginCtx = nullptr;
};

}  // namespace vistel
