// CWebPosSettingCtrl: the POS-settings control. The recorder's POS page
// hosts it; on LoadPosSettingPage it logs in to the recorder's live
// streaming server, downloads the rule files through the recorder's CGI
// into the local POS folder, runs the POS setup dialog on the device list
// and, when the user confirms, uploads and commits the rule files, sends
// the device list (SETPOSSETTING), logs out and fires "ReloadPage".
//
// Threads: the host's UI thread; the transfers and the login block it,
// each wait bounded.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Vistel/control/Dispatch.h"
#include "Vistel/pos/PosTransfer.h"

namespace vistel {

class CPosSetupDlg;
class CRemoteServer;
class CVideoTaggerContainer;

class CWebPosSettingCtrl : public IScriptControl {
 public:
  CWebPosSettingCtrl();
  ~CWebPosSettingCtrl() override;
  CWebPosSettingCtrl(const CWebPosSettingCtrl&) = delete;
  CWebPosSettingCtrl& operator=(const CWebPosSettingCtrl&) = delete;

  // IScriptControl
  void SetEventSink(EventSink sink, void* ctx) override;
  void SetPageUrl(const std::string& url) override;
  bool SetObjectParam(const std::string& name, const std::string& value) override;
  int CreateControlWindow(int width, int height) override;
  bool Invoke(const DispMember& member, bool put, const std::vector<CtlValue>& args, CtlValue& result,
              std::string& error) override;
  // The control has no verbs of its own: its property page binds nothing.
  bool DoVerb(const std::string& verb, std::string& error) override;

  // The persisted properties as a container saves them: "Password" empty.
  std::vector<std::pair<std::string, std::string>> SaveObjectParams() const;

  void LoadPosSettingPage();
  void LeavePage();
  // The device settings of the list (devices, then deleted ones) to the
  // recorder; false when it refused them.
  bool SendPosSettings();

  const std::string& Host() const { return m_strHost; }
  int WebPort() const { return m_nWebPort; }
  const std::string& Authorization() const { return m_szAuthorization; }
  bool IsModified() const { return m_bModified; }
  CPosSettingTransfer& Transfer() { return m_transfer; }
  CPosSetupDlg& SetupDialog() { return *m_pSetupDlg; }
  CRemoteServer* Server() const { return m_pServer; }
  CVideoTaggerContainer* Container() const { return m_pContainer; }

  // Properties.
  long m_nPort = 5150;
  std::string m_strUserName;
  std::string m_strPassword;
  std::string m_strLanguage;

 private:
  void Fire(int dispid);
  void Error(const char* text);

  std::string m_strHost = "127.0.0.1";
  int m_nWebPort = 80;
  std::string m_strPageUrl;
  bool m_bHasPageUrl = false;
  std::string m_szAuthorization;
  std::string m_szAppDataPath;
  bool m_bModified = false;
  CPosSettingTransfer m_transfer;
  CRemoteServer* m_pServer = nullptr;
  CVideoTaggerContainer* m_pContainer = nullptr;
  std::unique_ptr<CPosSetupDlg> m_pSetupDlg;
  EventSink m_sink = nullptr;
  void* m_sinkCtx = nullptr;
};

}  // namespace vistel
