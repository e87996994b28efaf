// CCamRtpReceiver: the receivers of the two Panasonic families that ask a
// camera over HTTP to send RTP to a local UDP port. Connect binds the port;
// the worker sends the start request (its answer is not judged: the camera
// sends or it does not), then takes one datagram per turn from the camera's
// address only; a keep-alive request goes out every 30 s on a support
// thread; Disconnect stops both and sends the stop request. A family gives
// the requests and what it makes of a datagram.
//
// After a failure (no camera, a picture too long) the worker idles until
// disconnected; a silent camera only keeps it waiting: the camera monitor
// reconnects.
//
// Threads: Connect and Disconnect on the owner's thread; TakeDatagram and
// the frame callback on the worker; KeepAliveRequest on the support thread,
// which reads only what Connect set. A derived class calls Halt in its
// destructor, as its request builders are gone after it.
#pragma once

#include <functional>

#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "IPCamNAS/CamKit/CamSupportThread.h"
#include "base/QvString_linux.h"
#include "core/DataCallback.h"

class CCamRtpReceiver : public CCamStreamReceiver {
 public:
  // bufferLimit: the largest frame buffer Connect takes; receiveBuffer > 0:
  // the UDP socket's receive buffer in bytes.
  CCamRtpReceiver(uint32_t bufferLimit, unsigned receiveBuffer);
  ~CCamRtpReceiver() override;

  // Stops the keep-alive and the worker, asks the camera to stop (when
  // connected before) and frees everything. TRUE.
  BOOL Disconnect();
  // The local UDP port announced to the camera (after Connect).
  int MyPort() const { return m_myPort; }

 protected:
  // The Connect steps after TakeSettings: the callback, a UDP socket on the
  // port bindPort gives for it (-1: none), the worker and the keep-alive.
  // FALSE, with the buffer freed, without socket, port or worker.
  BOOL ConnectRtp(fnDataCallback fn, void* context, const std::function<int(int sock)>& bindPort);
  void Halt();

  virtual QvString StartRequest() const = 0;
  virtual QvString StopRequest() const = 0;
  // Empty: this camera gets no keep-alive.
  virtual QvString KeepAliveRequest() const { return QvString(); }
  // Worker: before the first datagram of a stream.
  virtual void BeginStream() {}
  // Worker: one datagram from the camera (it may be rewritten in place);
  // false ends the stream.
  virtual bool TakeDatagram(BYTE* datagram, int length) = 0;

  // The request line followed by "Host: address:port", the credentials
  // line when there are credentials, and the empty line.
  QvString WithHost(QvString requestLine) const;
  // The request line followed by the credentials line (if any) and the
  // empty line.
  QvString WithAuth(QvString requestLine) const;
  // Worker: length bytes of the buffer to the frame callback.
  void Deliver(int length);

 private:
  void RunStream() final;
  static void SupportThreadCallbackProc(void* lpParam);

  const unsigned m_receiveBuffer;
  fnDataCallback m_fn = nullptr;
  void* m_context = nullptr;
  int m_udp_sock = -1;
  int m_myPort = 0;
  CPanasonicSupportThread m_SupportThread;
};
