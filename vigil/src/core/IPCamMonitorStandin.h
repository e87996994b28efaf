// STAND-IN for the camera monitor (CIPCamMonitor) until it is built; it
// compiles to nothing once "core/IPCamMonitor.h" exists, and the daemon then
// uses the real one (see IPCamMonitorSeam.h).
//
// It keeps the connection record of each created channel but makes no
// driver, so every channel reads as disconnected. Its housekeeping timer
// (every 2000 ms) samples CPU and memory, rewrites "/var/zylo/vornstatus",
// passes the day change to the record store, restarts the network services
// whose settings changed, flushes both text logs and writes the heartbeat
// "/var/zylo/timer1.alive"; its disk timer writes "/var/zylo/timer2.alive".
// There is no reconnect supervision, no sub-stream, PTZ or output handling.
//
// Threads: requests and queries from any thread; the channel records are
// guarded by m_cs; the timers run on their own threads.
#pragma once

#if !__has_include("core/IPCamMonitor.h")

#include "base/Types.h"
#include "base/cpuusage.h"
#include "base/wxutil_linux.h"
#include "core/IPCamConstLite.h"

class CIPCamMonitor {
 public:
  CIPCamMonitor();
  virtual ~CIPCamMonitor();
  CIPCamMonitor(const CIPCamMonitor&) = delete;
  CIPCamMonitor& operator=(const CIPCamMonitor&) = delete;

  BOOL Start();
  // Forgets every channel, stops the housekeeping timer and removes the
  // status file.
  BOOL Stop();

  // A record that fails IsValidConnectParam, or a channel outside 0-8, gives FALSE.
  BOOL CreateIPCam(LITE_CONNECT_PARAM* param, BOOL bInitCreate, BOOL fSync);
  BOOL ConnectIPCam(long ch, BOOL fSync);
  BOOL DisconnectIPCam(long ch, BOOL fSync);
  BOOL DestroyIPCam(long ch, BOOL fSync);
  BOOL DisconnectDualStreamingIPCam(DUAL_STREAM_TYPE kind, int ch);
  BOOL ReloadSubStreaming();
  static BOOL IsValidConnectParam(const LITE_CONNECT_PARAM* p);

  IPCamStatus GetIPCamChStatus(long ch);
  BOOL GetAllIPCamChStatus(IPCamStatus* out);
  void GetCpuMemStatus(float& cpu, unsigned long& total, unsigned long& free);

  // The host of the channel's record; empty without one (tests).
  QvString GetChannelHost(long ch);

 private:
  static void TimerHandler(void* context);
  static void TimerDiskHandler(void* context);
  void Housekeeping();
  void UpdateSystemInfo(const CpuMemUsage& usage);
  void RestartServices();

  CQvCritSec m_cs;
  // Guarded by m_cs.
  BOOL m_hasCamera[MAX_NUM_OF_IPCAM];
  LITE_CONNECT_PARAM m_param[MAX_NUM_OF_IPCAM];
  CpuMemUsage m_cpuMemUsage;

  CQvTimer m_timer;
  CQvTimer m_timer_disk;
};

#endif
