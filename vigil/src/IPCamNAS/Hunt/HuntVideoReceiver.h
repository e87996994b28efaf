// The Hunt video receivers: one HTTP stream carries the camera's pictures,
// its motion marks and its input events. CHuntMjpgReceiver takes JPEG
// frames (type 4), CHuntH264Receiver (and CHuntMpeg4Receiver, the same
// receiver under the name the MPEG-4 setting uses) the coded frames (types
// 1-3); each drops the other's frames. "HUNT" frames are always video.
//
// Each video frame goes to the frame callback (buffer valid only during the
// call), each change of the motion state to the motion callback (on at the
// first mark, off at the first other data frame begun more than 500 ms after
// the last mark), each input event to the I/O callback with UPDATE_DI.
// After a failure the receiver stops reading and waits to be disconnected.
//
// Threads: Connect/Disconnect on the driver's thread; the callbacks run on
// the receiver's thread, in stream order. Disconnect shuts the connection
// down first, so a silent camera cannot hold it.
#pragma once

#include <atomic>

#include "IPCamNAS/Hunt/HuntStream.h"
#include "core/DataCallback.h"

class CHuntVideoReceiver : public CHuntStreamReceiver {
 public:
  ~CHuntVideoReceiver() override;

  // Stores the settings, takes a buffer of bufferSize (> 0) bytes and starts
  // the thread; the camera is reached on the thread. FALSE when running,
  // for unterminated host or credentials, or when buffer or thread cannot
  // be had.
  BOOL Connect(int modelIndex, const char* host, const char* base64Auth, long port, long channel, long bufferSize,
               BOOL videoServer, long id, fnMotionCallback motionFn, fnIOStatusCallBackProc ioFn, fnDataCallback dataFn,
               LPVOID context);

 protected:
  explicit CHuntVideoReceiver(bool jpeg);
  void RunStream() override;

 private:
  bool IsVideoType(int type) const { return m_jpeg ? type == HUNT_TYPE_JPEG : type >= 1 && type <= 3; }
  // Motion bookkeeping of one data frame begun at frameStart.
  void TrackMotion(int type, DWORD frameStart);

  const bool m_jpeg;
  BOOL m_bVideoServer;  // kept, not used
  std::atomic<long> m_ID;
  std::atomic<fnDataCallback> m_fn;
  std::atomic<fnMotionCallback> m_MDfn;
  std::atomic<fnIOStatusCallBackProc> m_IOFn;
  std::atomic<LPVOID> m_context;
  // The worker's own (kept across connections, as the motion state is).
  BOOL m_bLastMotionStatus;
  DWORD m_dMotionStartTime;
};

// Each class stops the worker in its own destructor, before its part of the
// object goes (the worker calls into it).
class CHuntMjpgReceiver : public CHuntVideoReceiver {
 public:
  CHuntMjpgReceiver() : CHuntVideoReceiver(true) {}
  ~CHuntMjpgReceiver() override { Stop(); }
};

class CHuntH264Receiver : public CHuntVideoReceiver {
 public:
  CHuntH264Receiver() : CHuntVideoReceiver(false) {}
  ~CHuntH264Receiver() override { Stop(); }
};

class CHuntMpeg4Receiver : public CHuntH264Receiver {
 public:
  ~CHuntMpeg4Receiver() override { Stop(); }
};
