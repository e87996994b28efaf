// CVivo3000Client sets up and keeps alive the media session of a
// 3000-series camera: it reads the control port and the session id from
// the camera's home page, negotiates the audio and video streams on the
// control port (TCP or UDP) or asks for the video page (HTTP), then its
// worker starts the stream receivers (Vivo3000Stream.h), sends a keep-alive
// on the control link and an I-picture request after every loss, and stops
// the receivers at the end. It never reconnects by itself.
//
// Threads: Register*, Connect and Disconnect on the driver's channel
// thread; the callbacks run on the receivers' threads. Every connect is
// bounded by the timing table's connectMs.
#pragma once

#include <atomic>

#include "IPCamNAS/CamKit/CamReceiver.h"
#include "IPCamNAS/Vivotek/Vivo3000Stream.h"

class CVivo3000Client : public CCamReceiver {
 public:
  CVivo3000Client();
  ~CVivo3000Client() override;

  void RegisterDataCallBack(fn3000Client_DataCallback fn, LPVOID lpParam);
  void RegisterIOCallBack(fn3000Client_IOCallback fn, LPVOID lpParam);
  // Protocol: 1 TCP, 2 UDP, 3 HTTP. TRUE when the streams are negotiated
  // and the worker runs; FALSE leaves no connection and no thread.
  BOOL Connect(const char* HostIP, DWORD dwPort, const char* Username, const char* Password, const char* Base64Auth,
               int Protocol);
  // Stops the worker (and so the receivers) and closes the connections.
  BOOL Disconnect();

  int RemotePort() const { return m_RemotePort; }
  int RemoteID() const { return m_RemoteID; }
  int AudioPort() const { return m_AudioPort; }
  int VideoPort() const { return m_VideoPort; }
  BOOL EnhanceAudio() const { return m_fEnhanceAudio; }

 protected:
  void RunStream() override;

 private:
  BOOL ReadHomePage();
  BOOL OpenSession();
  BOOL OpenHttpVideo();
  void Message(BYTE code, BYTE arg, BYTE* out) const;
  void CloseAll();

  fn3000Client_DataCallback m_DataFunc;
  LPVOID m_DataContext;
  fn3000Client_IOCallback m_IOFunc;
  LPVOID m_IOContext;
  char m_HostIP[128];
  DWORD m_Port;
  char m_UserName[64];
  char m_Password[64];
  char m_Base64Auth[128];
  int m_Protocol;
  int m_RemotePort;
  int m_RemoteID;
  BYTE m_ID[4];
  int m_AudioPort;
  int m_VideoPort;
  BOOL m_fHttpOnly;
  BOOL m_fEnhanceAudio;
  CSocketHelper* m_CtrlChannel;
  CSocketHelper* m_AudioStream;
  CSocketHelper* m_VideoStream;
  std::atomic<BOOL> m_forceI;
};
