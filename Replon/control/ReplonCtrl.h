// CReplonCtrl: the playback control a page embeds. Each instance owns one
// playback engine (started at construction) and one viewer; the page sets
// its properties, sends command words through SendWebCmd and hears the
// viewer's reports as events. Window creation picks the server (the IP
// property or the page's host), the language and the login path, and adds
// the instance's server entry to the application's list.
//
// Every control gets an instance number (its place in the application's
// list of control instances, never reused); the tables of
// InstanceTables.h are indexed by it.
//
// Threads: the host's UI thread, which must run a message loop
// (clientkit/platform/MessageBus.h) for the timers.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Replon/control/ReplonDispatch.h"
#include "base/Types.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/script/ButtonStatus.h"

namespace replon {

class CH264Player;
class CReplonPropPage;
class CViewerDlg;

class CReplonCtrl : public IScriptControl {
 public:
  CReplonCtrl();
  ~CReplonCtrl() override;
  CReplonCtrl(const CReplonCtrl&) = delete;
  CReplonCtrl& operator=(const CReplonCtrl&) = delete;

  // IScriptControl
  void SetEventSink(EventSink sink, void* ctx) override;
  void SetPageUrl(const std::string& url) override;
  bool SetObjectParam(const std::string& name, const std::string& value) override;
  int CreateControlWindow(int width, int height) override;
  bool Invoke(const DispMember& member, bool put, const std::vector<CtlValue>& args, CtlValue& result,
              std::string& error) override;
  // "Properties" (letters in any case) shows the property page.
  bool DoVerb(const std::string& verb, std::string& error) override;

  // The persisted properties in their saving order; the password is
  // never saved.
  std::vector<std::pair<std::string, std::string>> SaveObjectParams() const;
  // Every property back to its default.
  void ResetState();

  // The host of a page address: http and https (any case) up to the first
  // '/', without a ":port"; "localhost" for "file://"; empty otherwise.
  static std::string GetPageHost(const std::string& url);

  int Instance() const { return m_nInstance; }
  const std::string& Host() const { return m_strHost; }
  bool IsModified() const { return m_bModified; }
  // The language the translator was asked to load.
  int TranslatorLanguage() const { return m_nTransLanguage; }
  CViewerDlg* Viewer() const { return m_pViewer; }
  CH264Player* Engine() const { return m_pEngine; }
  CReplonPropPage* PropertyPage() const { return m_pPropPage.get(); }

  // Timer 0: the viewer follows the monitor that shows it.
  void OnTimer();
  void OnDraw();

  // Scripting methods.
  // false for a word it does not know; a known word without a viewer does
  // nothing.
  bool SendWebCmd(const std::string& cmd);
  long SeekToPosition(const std::string& controlName, short newPos);
  long DragToPosition(const std::string& controlName, short newPos);
  void UserLoginServer(const std::string& user, const std::string& password);
  void LeavePage();
  std::string VC2005Check(long view);
  long GoToURLCheck();
  void SetPlaybackPort(long port);

  // Properties.
  long m_Port = 5160;
  BOOL m_ShowTrackbar = FALSE;
  std::string m_UserName;
  std::string m_Password;
  long m_LoginFromParam = 1;
  std::string m_Language;
  std::string m_IP;

 private:
  bool Property(const DispMember& m, bool put, const CtlValue* value, CtlValue& result, std::string& error);
  void Fire(int dispid, const std::vector<CtlValue>& args);
  void Release();

  static void OnButtonStatus(const char* name, clientkit::ButtonStatus status, void* ctx);
  static void OnStatusWnd(const char* date, const char* time, const char* elapse, const char* speed, const char* cueIn,
                          const char* cueOut, const char* channelStatus, void* ctx);
  static void OnSliderPos(const char* name, int pos, void* ctx);
  // The viewer reports its status line and track bars every tick: the page
  // hears only what changed.
  std::vector<std::string> m_lastStatus;
  std::map<std::string, int> m_lastSlider;
  static void OnLanguageFolder(const char* path, void* ctx);
  static void OnLoginAccount(const char* user, const char* password, void* ctx);

  CViewerDlg* m_pViewer = nullptr;
  CH264Player* m_pEngine = nullptr;
  std::string m_strHost;
  int m_nInstance = -1;
  std::string m_strPageUrl;
  bool m_bModified = false;
  bool m_bWindowCreated = false;
  int m_nTransLanguage = 0;
  clientkit::HWND m_hwnd = 0;
  std::unique_ptr<CReplonPropPage> m_pPropPage;
  EventSink m_sink = nullptr;
  void* m_sinkCtx = nullptr;
};

}  // namespace replon
