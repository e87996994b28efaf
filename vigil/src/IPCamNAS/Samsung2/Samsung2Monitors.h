// The Samsung2 driver's event monitors: each holds one long-lived request
// open to the camera and judges the event lines it pushes.
//
// The Digest long-poll: a first, unauthorised request fetches the camera's
// challenge (retried every retryPauseMs until one comes); then every
// connection sends one Digest-authorised GET (a fresh client nonce each
// time, qop "auth" taken from the challenge's list) and reads the answer's
// body as it arrives, waiting eventWaitMs at a time. Connections are made
// at most once per reconnectSpacingMs. Text is judged per read over whole
// lines: an unfinished last line waits for the next read.
//
// CSamsung2IOHandler reports the inputs ("IO00 : H" / "IO00 : L" lines)
// with the driver's output bits, only when one read holds a line for every
// input. CSamsung2MDReceiver reports motion ("Motion : H" / "Motion : L")
// or, on the models with video analytics, the "IV[...]:H" events.
//
// Threads: settings, Create/Connect and Release/Disconnect on the driver's
// thread; SetDOStatus from any thread; callbacks on the worker.
#pragma once

#include <atomic>
#include <string>

#include "IPCamNAS/CamKit/CamReceiver.h"
#include "IPCamNAS/CamKit/CamStreamReader.h"
#include "core/DataCallback.h"

class CSamsung2EventReader : public CCamReceiver {
 public:
  CSamsung2EventReader();
  ~CSamsung2EventReader() override;

  // The authorised request for a challenge head, with the client nonce
  // given (exposed for tests).
  static std::string AuthorisedRequest(const std::string& path, const char* user, const char* password,
                                       const char* challenge, const char* clientNonce);

 protected:
  // Stores the camera and account (texts up to 127 characters; FALSE and
  // an assertion line for a longer one) and the monitor's path.
  BOOL TakeSettings(const char* host, long port, const char* user, const char* password, const char* path);
  // Judges the whole lines of one read.
  virtual void Judge(const std::string& text) = 0;

 private:
  void RunStream() final;
  bool FetchChallenge(std::string* head);
  // One connection of the monitor phase; returns when the stream fails or
  // a stop is pending.
  void Monitor(const std::string& challenge);

  char m_HostIP[128];
  long m_Port;
  char m_sUsername[128];
  char m_sPassword[128];
  std::string m_path;
  CSocketHelper m_socket;
  CCamStreamReader m_reader;
};

class CSamsung2IOHandler : public CSamsung2EventReader {
 public:
  CSamsung2IOHandler();
  ~CSamsung2IOHandler() override;

  void SetAddress(const char* host);
  void SetPort(DWORD port) { m_Port = port; }
  void SetUsernamePassword(const char* user, const char* password);
  void RegisterIOStatusCallBack(fnIOStatusCallBackProc fn, void* context);
  void SetDOStatus(DWORD bits) { m_dwDOStatus = bits; }
  DWORD GetDOStatus() const { return m_dwDOStatus; }
  // FALSE without a worker when there is no input (or one runs already).
  BOOL Create(int inputNum, int outputNum);
  void Release() { Stop(); }

  // The input bits of a read; FALSE when a line of an input is missing.
  static BOOL InputBits(const std::string& text, int inputs, DWORD* bits);

 protected:
  void Judge(const std::string& text) override;

 private:
  char m_sAddr[128];
  DWORD m_Port;
  char m_sUser[128];
  char m_sPass[128];
  int m_InputNum;
  int m_OutputNum;
  std::atomic<DWORD> m_dwDOStatus{0};
  std::atomic<fnIOStatusCallBackProc> m_IOStatusFunc{nullptr};
  std::atomic<void*> m_IOStatusContext{nullptr};
};

class CSamsung2MDReceiver : public CSamsung2EventReader {
 public:
  CSamsung2MDReceiver();
  ~CSamsung2MDReceiver() override;

  // FALSE when running or the address or account does not end within 128
  // bytes; else starts the worker.
  BOOL Connect(BOOL supportIV, const char* host, long port, const char* user, const char* password, long channel,
               fnMotionCallback fn, long id);
  BOOL Disconnect() { return Stop(); }

  // 1 motion, 0 quiet, -1 nothing to report, for a read.
  static int MotionOf(const std::string& text, bool analytics);

 protected:
  void Judge(const std::string& text) override;

 private:
  bool m_bSupportIV = false;
  long m_Channel = 1;
  std::atomic<fnMotionCallback> m_fn{nullptr};
  std::atomic<long> m_ID{0};
};
