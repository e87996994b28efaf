// CHikvisionCommandHelper: a client of the Hikvision cameras' binary command
// protocol (TCP port 8000, records of HikvisionCommandRecords.h). It logs in
// in two steps, then sends PTZ, preset, parameter, alarm-input and
// alarm-output commands, each exchange on a fresh connection to the camera;
// its worker keeps the login alive (every commandKeepAliveMs) and polls the
// alarm inputs and outputs (every ioPollMs, ioBackoffMs after a failed
// read), reporting them through the I/O callback; a second connection
// carries talk audio.
//
// The login's credential texts are made with the camera protocol's
// multiplier and digit substitution, which the client has no value of its
// own for: SetCredentialCipher must give them before Login (without them the
// login fails).
//
// No driver of the recorder holds one; it is a library for a driver.
//
// Threads: any thread may call the exchanges; m_csCommand serialises the
// login, every command exchange (with its reconnect) and the talk start;
// m_csTalk the talk start and the audio sends. Lock order: m_csCommand,
// then m_csTalk. Connect, SetCredentialCipher, SetDIONum and
// RegisterIOStatusCallBack take no lock: the caller runs them while no
// other operation of the client runs. The worker calls the I/O
// callback holding no lock of the client.
#pragma once

#include <atomic>
#include <string>

#include "IPCamNAS/CamKit/CamPoller.h"
#include "IPCamNAS/Hikvision/HikvisionCommandRecords.h"
#include "base/SocketHelper_linux.h"
#include "base/wxutil_linux.h"
#include "core/DataCallback.h"

class CHikvisionCommandHelper : public CCamPoller {
 public:
  static constexpr DWORD kNotLoggedIn = 0xFFFFFFFF;
  static constexpr int kTalkFrame = 80;

  CHikvisionCommandHelper();
  // Disconnects: the worker stops, the login ends, the connections close.
  ~CHikvisionCommandHelper() override;

  // The camera protocol's credential cipher: the multiplier and the ten
  // characters that stand for the digits 0-9. FALSE, nothing kept, for a
  // substitution that is not ten characters.
  BOOL SetCredentialCipher(DWORD multiplier, const char* digits);

  // Stores the camera (an address of 31 characters at most; a longer one is
  // refused) and logs in; with withIOHandler, after a successful login the
  // worker starts and every input is set to be handled. The login's result.
  BOOL Connect(const char* address, int port, const char* user, const char* password, BOOL withIOHandler);
  BOOL Disconnect();
  BOOL Login(const char* user, const char* password);
  // TRUE when not logged in (nothing sent).
  BOOL Logout();
  BOOL UserExchange();
  // Logged out afterwards, whatever the camera answered.
  BOOL Reboot();
  BOOL HasLogin() const { return m_dwUserID.load() != kNotLoggedIn; }
  BOOL Reopen() REQUIRES(m_csCommand);
  BOOL SendCommand(DWORD command);

  // The write and read exchanges: header, the channel word unless channel
  // is negative, the record (write); the reply header and (read) the record
  // right behind it.
  template <typename T>
  BOOL SetPara(DWORD command, int channel, const T* record) {
    return Exchange(command, channel, record, static_cast<int>(sizeof(T)), nullptr, 0);
  }
  template <typename T>
  BOOL GetPara(DWORD command, int channel, T* record) {
    return Exchange(command, channel, nullptr, 0, record, static_cast<int>(sizeof(T)));
  }

  BOOL GetVideoPara(INTER_VIDEOPARA* para);
  BOOL SetVideoPara(const INTER_VIDEOPARA& para);
  // The compression, then the network configuration (discarded): the
  // result is the second read's.
  BOOL GetStreamPara(INTER_COMPRESSION* para);
  BOOL SetStreamPara(const INTER_COMPRESSION& para);
  // Always TRUE.
  BOOL GetStreamPara2(INTER_COMPRESSIONCFG_V30* para);
  BOOL GetPTZPara(INTER_DECODER* para);
  BOOL SetPTZPara(const INTER_DECODER& para);
  BOOL GetPicConfig(INTER_PICCFG* para);
  BOOL GetDIDOStatus(INTER_WORKSTATE* state);
  BOOL GetDIConfig(int input, INTER_ALARMINCFG* config);
  BOOL SetDIConfig(int input, const INTER_ALARMINCFG& config);
  // Every input whose handling is off gets it on; TRUE when every input
  // was read (and, where changed, written).
  BOOL HandleAllDI();
  BOOL SetDOStatus(int output, BOOL on);
  // A move; with autoStop its complement follows at once, on its own
  // connection.
  BOOL PTZ(DWORD command, DWORD speed, BOOL autoStop);
  BOOL Preset(DWORD command, DWORD index);
  // Not offered by the cameras' protocol: FALSE, nothing sent.
  BOOL GetMotionStatus(INTER_MOTION* motion);
  void SetDIONum(int inputs, int outputs);
  void RegisterIOStatusCallBack(fnIOStatusCallBackProc fn, LPVOID context);
  // The camera's serial text from the login into out (48 bytes).
  void GetModelName(char* out);

  BOOL StartTalk();
  // size must be a multiple of 80 (an audio frame).
  BOOL SendTalkAudio(const BYTE* data, int size);
  BOOL StopTalk();

  // The credential text of the first n characters of text into out (at
  // least 11 bytes); its length. 0 (out empty) without a cipher.
  int EncryptUser(const char* text, char* out, int n);

 protected:
  DWORD Poll() override;

 private:
  BOOL LoginStep(PACKET_COMMAND_LOGIN& request, DWORD command, PACKET_RESPONSE_LOGIN* reply) REQUIRES(m_csCommand);
  // One exchange under m_csCommand on a reopened connection.
  BOOL Exchange(DWORD command, int channel, const void* record, int recordSize, void* reply, int replySize)
      EXCLUDES(m_csCommand);
  void ClearLogin() EXCLUDES(m_csCommand);

  // Set before Connect, read by every exchange.
  char m_sAddr[32];
  int m_iPort;
  int m_iVideoChannel;
  DWORD m_multiplier = 0;
  std::string m_digits;

  CQvCritSec m_csCommand ACQUIRED_BEFORE(m_csTalk);
  CSocketHelper m_socket GUARDED_BY(m_csCommand);
  INTER_COMM_HEAD m_tCommHead GUARDED_BY(m_csCommand);
  BYTE m_sSerialNumber[48] GUARDED_BY(m_csCommand);
  // Written under m_csCommand; HasLogin reads it from any thread.
  std::atomic<DWORD> m_dwUserID;

  // Set while no worker runs.
  int m_InputNum = 0;
  int m_OutputNum = 0;
  std::atomic<fnIOStatusCallBackProc> m_IOStatusFunc{nullptr};
  std::atomic<LPVOID> m_IOStatusContext{nullptr};

  // Worker only.
  DWORD m_lastKeepAlive = 0;
  DWORD m_lastPoll = 0;
  DWORD m_pollInterval = 0;

  // StartTalk holds m_csCommand too.
  CQvCritSec m_csTalk;
  CSocketHelper m_socketTalk GUARDED_BY(m_csTalk);
  std::atomic<BOOL> m_bStartTalk{FALSE};
  DWORD m_dwAudioInBufSize GUARDED_BY(m_csTalk) = 400;
  BYTE* m_pAudioInBuf GUARDED_BY(m_csTalk) = nullptr;
};
