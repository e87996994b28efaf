// The DynaColor family's receivers, one of each per connected camera.
//
// CDynaColorIOHandler asks "/cgi-bin/io/input.cgi?checkactive=<i>" for each
// input, then "/cgi-bin/io/output.cgi?checkactive=<j>" for each output
// ("Input1=active"), every ioPollMs, and reports both masks with
// UPDATE_DI_DO when every request of the turn was answered; a model without
// outputs is never reported. After a failed request it waits ioBackoffMs.
//
// CDynaColorMDReceiver takes the motion levels the camera pushes on TCP
// port 5656 ("96$": a hexadecimal level and '$'). The first message, and
// any level above 100 but 255, sets the threshold 200 - level; a later
// level above the threshold and at most 100 is motion. Messages within
// 500 ms of the last evaluated one are ignored; only changes are reported.
// A silent or broken connection is opened again at once, a refused one
// after reconnectSpacingMs. The threshold and the last state survive
// reconnections, not a new Connect.
//
// CDynaColorSubStreamReceiver fetches the snapshot "/cgi-bin/jpg/image.cgi?"
// one request per picture and hands it to the low and the minimum
// sub-stream, each paced by the size of its last picture (about 37,500 and
// 12,500 bytes a second, between 0.1 and 10 pictures a second). A failed
// fetch pauses failurePauseMs; a reply without "Content-length:" or one
// longer than 8,191,999 bytes is dropped.
//
// Threads: settings, Create/Connect and Release/Disconnect on the driver's
// thread; the sinks on the worker.
#pragma once

#include "IPCamNAS/CamKit/CamIOPoller.h"
#include "IPCamNAS/CamKit/CamReceiver.h"
#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "core/DataCallback.h"

class CDynaColorIOHandler : public CCamIOPoller {
 public:
  ~CDynaColorIOHandler() override;
  // FALSE without a worker when there is no input (or one runs already).
  BOOL Create(int inputNum, int outputNum) { return StartPolling(inputNum, outputNum); }

 protected:
  DWORD Poll() override;

 private:
  // The mask of "<key><n>=active" for n = 1 .. count; false when a request
  // failed.
  bool Query(const char* page, const char* key, int count, DWORD* mask);
};

// The motion rule of one connection's messages (see above).
struct DynaColorMotionJudge {
  DWORD prevTime = 0;
  int threshold = 0;
  BOOL last = FALSE;
  // One message's level at time now; true when the reported state changed
  // (it is then in last).
  bool Take(int level, DWORD now);
};

class CDynaColorMDReceiver : public CCamReceiver {
 public:
  static constexpr int kMotionPort = 5656;

  CDynaColorMDReceiver();
  ~CDynaColorMDReceiver() override;

  // FALSE when running or for an address not terminated within 128 bytes.
  BOOL Connect(const char* hostIP, fnMotionCallback fn, long ID);
  BOOL Disconnect() {
    Stop();
    return TRUE;
  }

 private:
  void RunStream() override;

  char m_HostIP[128] = "";
  fnMotionCallback m_fn = nullptr;
  long m_ID = 0;
  CSocketHelper m_socket;
  DynaColorMotionJudge m_judge;
};

class CDynaColorSubStreamReceiver : public CCamStreamReceiver {
 public:
  CDynaColorSubStreamReceiver();
  ~CDynaColorSubStreamReceiver() override;

  // bufferSize must be positive (the driver gives 1,310,720).
  BOOL Connect(const char* hostIP, const char* base64Auth, long port, long bufferSize, fnDataCallback lowFn,
               fnDataCallback minFn, LPVOID context);

  // The pacing of one sub-stream after a picture of length bytes, for a
  // rate of bytesPerSecond: the period in ms (rate clamped to 0.1 .. 10).
  static DWORD PeriodFor(double bytesPerSecond, int length);

 private:
  void RunStream() override;
  // One picture into the buffer; its length, or -1.
  int Fetch(const QvString& request);

  fnDataCallback m_SubStreamLowfn = nullptr;
  fnDataCallback m_SubStreamMinfn = nullptr;
  LPVOID m_SubStreamcontext = nullptr;
};
