// CTextSessionClient: the viewer's end of a recorder's QVTEXTSESSION/1.0
// push channel, the login connection kept open. One per logged-in
// recorder, owned by its CRemoteServer. Its thread reads the pushed
// messages and dispatches them: point-of-sale text into the draw texts,
// the on-screen display look into its OSD format, events, kicks, lens
// positions, e-map pop-ups and manual-recording changes to the viewer's
// window (numbered messages below) or the event callback, profile and I/O
// device texts to the owner's callbacks. It answers with acknowledgements
// where the protocol asks, and sends a keep-alive after 59 s of the clock
// seam. The owner's threads send TEXTCONNECT and the other requests.
//
// Threads: the session thread reads, expires draw texts, keeps alive and
// calls the callbacks; any thread may send a request or read the results.
// Locks: m_csSend makes every message go out whole, whoever sends it (one
// lock, never held while taking another); m_csLines guards the draw texts;
// m_csCallback is held while the profile and I/O device callbacks run.
// Setters of the callbacks and the window are for the owner before the
// thread starts.
//
// Bounds: a pushed header block of 64 KiB or more, a body above 1 MiB, a
// read waiting 5000 ms of the clock seam for its next byte, a peer close or
// a failed send end the reading loop: the session is then ended (2) until
// the owner closes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/TextDataForDraw.h"
#include "base/QvString_linux.h"
#include "base/Types.h"
#include "clientkit/net/QvThread.h"
#include "clientkit/platform/SocketHelper.h"
#include "clientkit/platform/WakePipe.h"
#include "clientkit/net/TextSessionLink.h"
#include "clientkit/platform/CriticalSection.h"
#include "clientkit/platform/WinTypes.h"
#include "clientkit/res/ColorRef.h"

namespace vistel {

using ::ETextDataForDraw;

// Messages posted to the viewer's window.
constexpr UINT WM_TS_SYSTEM_EVENT = clientkit::WM_USER + 1001;      // 2025: wParam type, lParam server key
constexpr UINT WM_TS_KICK = clientkit::WM_USER + 1002;              // 2026: wParam server key, lParam reason
constexpr UINT WM_TS_IMV_POSITION = clientkit::WM_USER + 1004;      // 2028: wParam STextSessionRecord*
constexpr UINT WM_TS_DEVICE_EVENT = clientkit::WM_USER + 1005;      // 2029: wParam STextSessionRecord*
constexpr UINT WM_TS_SIGNAL_LOST = clientkit::WM_USER + 1006;       // 2030: wParam STextSessionRecord*
constexpr UINT WM_TS_POPUP_EMAP = clientkit::WM_USER + 1012;        // 2036
constexpr UINT WM_TS_MANUAL_RECORDING = clientkit::WM_USER + 1013;  // 2037: wParam state

// The kick reason of a keep-alive that could not be sent.
constexpr int kKickKeepAliveFailed = 3;

// The on-screen display look the recorder pushed (TEXTOSDINFO). The
// session keeps the values, not the fonts: those belong to the GUI thread,
// whose CQvOsdFormat takes them when `serial` has moved.
struct SOsdLook {
  std::string faceName;  // empty until a font was accepted
  int pointSize = 0;
  BOOL bold = 0, italic = 0, edge = 0;
  clientkit::COLORREF fontColor = 0;
  clientkit::COLORREF backgroundColor = 0;
  int backgroundOpacity = 0;
  bool hasColors = false;
  unsigned serial = 0;  // moves on every TEXTOSDINFO
};

// The record a posted message carries: the window procedure owns it and
// frees it with FreeTextSessionRecord (the bus does when it is not
// delivered).
struct STextSessionRecord {
  int32_t serverKey;
  uint32_t id;    // camera or device identifier
  int32_t value;  // position, enable flag; 0 when not set
};
static_assert(sizeof(STextSessionRecord) == 12, "the posted record is 12 bytes");
void FreeTextSessionRecord(void* record);

class CTextSessionClient : public clientkit::CNetHelper,
                           public clientkit::CQvThread,
                           public clientkit::ITextSessionLink {
 public:
  enum State { kIdle = 0, kRunning = 1, kEnded = 2 };
  // Waits of the channel; 5000 ms per wait of a read, on the clock seam.
  static constexpr DWORD kReadWaitMs = 5000;
  static constexpr DWORD kSendDeadlineMs = 5000;
  static constexpr int kKeepAliveSeconds = 59;
  static constexpr size_t kMaxHeader = 64 * 1024;
  static constexpr long long kMaxBody = 1024 * 1024;

  typedef void (*EventCallBack)(int type, int enable, const QvString& message, int serverKey, DWORD deviceId,
                                void* user);
  typedef void (*TextCallBack)(const QvString& body, void* user);
  typedef void (*RawDataCallBack)(const char* body, int length, void* user);

  CTextSessionClient();
  ~CTextSessionClient() override;

  // ---- Set up by the owner ----
  void SetServerKey(int key) { m_nServerKey = key; }
  void SetNotifyWindow(clientkit::HWND window) { m_hNotifyWnd = window; }
  void SetEventCallBack(EventCallBack cb, void* user);
  void SetProfileCallBack(TextCallBack cb, void* user);
  void SetIODeviceCallBack(TextCallBack cb, void* user);
  void SetRawDataCallBack(RawDataCallBack cb, void* user);
  // A recorder that has said nothing for ms is sent a keep-alive at once,
  // and one that leaves it unanswered for as long again is taken as lost:
  // the session ends, as on a read's time-out. 0 (the default) waits for
  // the 59 s keep-alive only.
  void SetAnswerWait(DWORD ms) { m_dwAnswerWaitMs = ms; }

  // ---- Requests: TRUE when the whole text was sent ----
  BOOL SendTextConnect(const char* serialBoxType, const char* ip, int port);
  BOOL SendTextTestConnect(const char* serialBoxType, const char* ip, int port);
  BOOL SendTextDisconnect();
  // Sends USERLOGOUT, then closes.
  BOOL SendLogout();

  // ---- Queries ----
  int GetTestConnectResult() const { return m_nTestConnectResult; }
  int GetConnectResult() const { return m_nConnectResult; }
  BOOL IsAlive() const { return m_nState != kEnded; }
  int GetState() const { return m_nState; }
  // The owner notes a loss by setting an ended session back to idle.
  void SetState(int state) { m_nState = state; }
  int HasTextSession() const { return m_nHasTextSession; }
  // A copy of the camera's draw text, or of the (reset) default one.
  ETextDataForDraw GetDrawText(DWORD cameraId);
  // For the owner's POS operations, which change a draw text in place:
  // hold LinesLock while using DrawTexts or DefaultDrawText.
  clientkit::CCriticalSection& LinesLock() { return m_csLines; }
  std::vector<ETextDataForDraw>& DrawTexts() { return m_DrawTexts; }
  ETextDataForDraw& DefaultDrawText() { return m_DefaultDrawText; }
  // The last acknowledgement the recorder sent: its body and status
  // ("KEEPALIVE 200", "TEXTCONNECT 606"); empty before the first.
  std::string GetLastAck();
  // A copy of the look the recorder pushed last.
  SOsdLook GetOsdLook();

  // Clears the raw-data callback, ends the connection and stops the thread.
  void Close() override;

  // ---- ITextSessionLink: the login hands the connection over ----
  bool IsRunning() const override { return m_nState == kRunning; }
  bool IsEnded() const override { return m_nState == kEnded; }
  void Assign(clientkit::SOCKET s) override;
  void SetHasTextSession(int value) override { m_nHasTextSession = value; }
  BOOL Create() override { return clientkit::CQvThread::Create(); }
  void LogoutAndClose() override { SendLogout(); }

 protected:
  DWORD ThreadProc() override;

 private:
  // Thrown inside a read when the owner asks the thread to stop.
  struct StopRequested {};

  BOOL SendText(const std::string& text);
  void SendAck(bool accepted, const char* method);
  void SendKeepAlive();
  // False once a recorder left the keep-alive of a quiet spell unanswered.
  bool RecorderAnswers();
  // Clears the draw texts whose time is up; true while others still wait
  // for theirs.
  bool ExpireDrawTexts();
  // The session thread's wait between turns.
  void WaitForWork(bool textsToExpire);
  // One message if one is waiting; false when the connection is lost.
  bool ReceiveMessage();
  // Reads up to and including the terminator (or, with allowEmpty, a lone
  // "\r\n"), at most cap bytes.
  void ReadTo(std::string& text, const char* terminator, size_t cap, bool allowEmpty);
  void ReadExact(char* buf, int len);
  // Waits on the clock seam for readable data; throws 0 after kReadWaitMs.
  void WaitReadable();
  void Dispatch(const std::string& method, const std::string& firstLine);
  void OnTransaction();
  void OnOsdInfo();
  void OnAck(const std::string& firstLine);
  void OnEvent();
  void PostRecord(UINT msg, DWORD id, int value);
  void ShutdownConnection();

  // Set by the owner before the thread starts.
  std::atomic<int> m_nServerKey{-1};
  std::atomic<clientkit::HWND> m_hNotifyWnd{0};
  EventCallBack m_pEventCallBack = nullptr;
  void* m_pEventUser = nullptr;
  TextCallBack m_pProfileCallBack = nullptr;
  void* m_pProfileUser = nullptr;
  TextCallBack m_pIODeviceCallBack = nullptr;
  void* m_pIODeviceUser = nullptr;

  const std::string m_strProtocol = "QVTEXTSESSION/1.0";
  std::atomic<int> m_nState{kIdle};
  std::atomic<int> m_nHasTextSession{0};
  std::atomic<int> m_nTestConnectResult{0};
  std::atomic<int> m_nConnectResult{0};
  std::atomic<bool> m_bBroken{false};  // a send failed: the reader stops

  // The session thread's own.
  std::string m_strHeader;
  std::unique_ptr<char[]> m_pBody;
  long long m_nContentLength = -1;
  uint64_t m_tKeepAliveMs = 0;
  std::atomic<DWORD> m_dwAnswerWaitMs{0};
  uint64_t m_tHeardMs = 0;  // the recorder's last message
  uint64_t m_tAskedMs = 0;  // the unanswered keep-alive, 0 for none
  // Wakes the session thread's wait for the stop.
  clientkit::CWakePipe m_wake;

  clientkit::CCriticalSection m_csSend;  // one whole message at a time
  clientkit::CCriticalSection m_csLines;
  // Guarded by m_csLines.
  std::vector<ETextDataForDraw> m_DrawTexts GUARDED_BY(m_csLines);
  ETextDataForDraw m_DefaultDrawText GUARDED_BY(m_csLines);

  clientkit::CCriticalSection m_csCallback;
  // Guarded by m_csCallback (Close clears it while the thread may call it).
  RawDataCallBack m_pRawDataCallBack GUARDED_BY(m_csCallback) = nullptr;
  void* m_pRawDataUser GUARDED_BY(m_csCallback) = nullptr;

  clientkit::CCriticalSection m_csOsd;
  SOsdLook m_OsdLook GUARDED_BY(m_csOsd);
  std::string m_strLastAck GUARDED_BY(m_csOsd);
};

}  // namespace vistel
