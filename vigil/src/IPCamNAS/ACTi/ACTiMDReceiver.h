// CACTiMDReceiver keeps an ACTi camera's binary control session open on its
// control port and turns its motion status messages into motion on and off
// for the recorder.
//
// Session: connect, 128-byte control login; then each pass reads one
// message ("ACTi" | u32 command | u32 length <= 4096 | data), waiting up to
// sessionWaitMs. Commands 65550 and 65593 carry motion flags in bits 1-3 of
// their first data byte: any set reports motion on. Motion off is reported
// 2 s after the last status message and every 2 s after that; a live check
// (command 48) goes out every 5 s. Any failure closes the session, and the
// next attempt comes 8 s later (waits on the recorder's clock, GetMsCount).
// The account is the camera's, given to Connect; before that the settings'
// defaults ("admin" and its password) stand. Never logged.
//
// Threads: Connect and Disconnect on the driver's thread; the callback runs
// on the worker. Disconnect shuts the session down before it waits.
#pragma once

#include "IPCamNAS/CamKit/CamReceiver.h"
#include "core/DataCallback.h"

// Up to kACTiMDOptionValues integers of a "key='a,b,c'" list: behind the
// key blanks and line ends, then any run of '=', blanks and "'". A value is
// stored, in order, when a ',' or "'" ends it; reading stops at a carriage
// return, the end of the text, after 255 characters or once all are stored.
// Entries not reached stay untouched. TRUE when the key was found.
constexpr int kACTiMDOptionValues = 26;
BOOL ACTiMDGetOptionsAsIntArray(const char* text, const char* key, int (&values)[kACTiMDOptionValues]);

class CACTiMDReceiver : public CCamReceiver {
 public:
  static constexpr DWORD kMotionStatusA = 65550;
  static constexpr DWORD kMotionStatusB = 65593;
  static constexpr DWORD kLiveCheck = 48;
  static constexpr DWORD kLogout = 49;
  static constexpr DWORD kRetryMs = 8000;
  static constexpr DWORD kLiveCheckMs = 5000;
  static constexpr DWORD kMotionOffMs = 2000;

  CACTiMDReceiver();
  ~CACTiMDReceiver() override;

  // The account used until Connect gives the camera's.
  void SetDefaultAccount(const char* user, const char* password);
  // FALSE when running, or for a host of 128 or more characters or a user
  // or password of 32 or more.
  BOOL Connect(int modelIndex, const char* host, const char* user, const char* password, long controlPort, long channel,
               fnMotionCallback fn, long id);
  // Stops the worker, logs out and closes; TRUE.
  BOOL Disconnect();

 private:
  void RunStream() override;
  // One session from connect to its failure; false when a stop ended it.
  bool Session();
  // Waits ms on the recorder's clock; true when a stop came.
  bool PauseMs(DWORD ms);
  // Up to length bytes: the count, -2 no data yet, -3 try again, -1 lost.
  int RecvData(char* buffer, int length);
  BOOL CheckIDPassword();
  BOOL SendCommamd(DWORD command, const void* data, DWORD length);
  void Report(BOOL on);
  void MDDisconnect();

  int m_ModelIndex;
  char m_HostIP[128];
  char m_ControlBuffer[12 + 4096];
  long m_ControlPort;
  long m_Channel;
  char m_UserName[32];
  char m_Password[32];
  fnMotionCallback m_fn;
  long m_ID;
  CSocketHelper m_socket;
};
