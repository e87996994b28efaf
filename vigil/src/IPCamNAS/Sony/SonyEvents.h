// The Sony driver's side channels.
//
// CSonyMDReceiver keeps the camera's motion (or alarm) data request open and
// reports motion on with the first record that shows motion in any window,
// and off with the first record without motion that comes more than 500 ms
// after the last one with motion. Only changes are reported, also across a
// reconnect. A silent but open connection is held.
//
// CSonyAudioReceiver keeps the camera's audio open and delivers it in blocks
// of 480 bytes.
//
// Both reconnect by themselves, never twice within the timing table's
// reconnectSpacingMs.
//
// CSonyIOHandler polls the sensor inputs and, where the model answers it,
// the alarm outputs every ioPollMs (ioBackoffMs after a failed output
// inquiry) and reports after every successful poll.
//
// Threads: settings, Connect/Create and Disconnect/Release on the driver's
// thread; callbacks on the worker.
#pragma once

#include <atomic>

#include "IPCamNAS/CamKit/CamIOPoller.h"
#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "core/DataCallback.h"

class CSonyMDReceiver : public CCamStreamReceiver {
 public:
  CSonyMDReceiver();
  ~CSonyMDReceiver() override;

  // FALSE when running, for a host or credentials not terminated within 128
  // bytes or a model name of 32 characters or more; else starts the worker.
  // The last reported state stays.
  BOOL Connect(int generation, const char* hostIP, const char* base64Auth, long port, long channel, fnMotionCallback fn,
               long id, const char* name);

  // The motion request of a generation and model; empty for generations
  // without one.
  static QvString MotionRequest(int generation, const char* name, const char* host, const char* base64Auth);
  // Any of the four windows above 0 in a record.
  static bool RecordHasMotion(const char* record, bool alarmKeys);

 protected:
  void RunStream() override;
  void ReadSession() override;

 private:
  bool AlarmDataModel() const;
  void Judge(const char* record);

  int m_iGeneration;
  char m_name[32];
  std::atomic<fnMotionCallback> m_fn{nullptr};
  std::atomic<long> m_ID{0};
  BOOL m_bLastMotionStatus;
  DWORD m_dMotionStartTime;
};

class CSonyAudioReceiver : public CCamStreamReceiver {
 public:
  static constexpr int kBlock = 480;

  CSonyAudioReceiver();
  ~CSonyAudioReceiver() override;

  // FALSE when running, for a host or credentials not terminated within 128
  // bytes, or when the buffer or the thread cannot be had.
  BOOL Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long channel, long bufferSize,
               fnDataCallback fn, void* context);

 protected:
  void RunStream() override;
  void ReadSession() override;

 private:
  std::atomic<fnDataCallback> m_fn{nullptr};
  std::atomic<void*> m_context{nullptr};
};

class CSonyIOHandler : public CCamIOPoller {
 public:
  CSonyIOHandler();
  ~CSonyIOHandler() override;

  // FALSE without a worker when there is no input (or one runs already).
  BOOL Create(int inputNum, int outputNum, int generation);

  // Set before Create.
  BOOL m_bOutputEnable;
  BOOL m_bMjpegOnly;

 protected:
  DWORD Poll() override;

 private:
  int m_ModelGeneration;
};

// "key=value&..." numbers: '=' right after the first occurrence of key, the
// value up to '&' read as a decimal int. FALSE, ret untouched, when the key
// is missing, lacks its '=', or the value has 128 characters or more or is
// not a number.
BOOL SonyGetOptionsAsInt2(const char* text, const char* key, int& ret);
// "key = value" numbers: blanks, CR and LF may stand before the '='; the
// value ends at a blank, CR, LF, ';' or the end. Otherwise as above.
BOOL SonyGetOptionsAsInt1(const char* text, const char* key, int& ret);
// "key = value" texts ending at CR, LF, ';' or the end, into ret (retSize
// bytes); FALSE, ret untouched, when the key is missing, lacks its '=' or
// the value does not fit.
BOOL SonyMDGetOptionsAsString(const char* text, const char* key, char* ret, int retSize);
