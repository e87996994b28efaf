// CIPCamMonitor owns and supervises the camera drivers of the nine channels
// (the daemon's singleton g_pIPCamMonitor). The subsystems below the daemon
// reach it as their ICameraControl (core/CameraControl.h).
//
// Each channel holds at most one driver (CIPCamBaseLite), the connection
// record it was created from, and a request queue (CQvMessageQueue) served
// by a thread of its own. Every change of a driver (create, connect,
// disconnect, destroy, sub-stream connect and disconnect, patrol moves) is a
// message on the channel's queue, so a slow camera never holds up another
// channel or the caller. A disconnect posted to the queue cuts the socket
// waits of the request in progress (CQvMessageQueue), so a camera that
// stalls an exchange never keeps supervision or a reconnect from the
// channel. Four timers: housekeeping and disk every 2000 ms (reconnect
// supervision, status and heartbeat files, service restarts), and patrol
// and output durations every 300 ms.
//
// Threads and locks:
// - Only a channel's queue thread creates, connects, disconnects and removes
//   its driver and writes its record; it calls the driver without the
//   channel lock and takes the lock only to install or remove the driver.
// - Another thread that calls a driver (PTZ, presets, outputs, queries that
//   ask the camera) takes a shared reference to it under the driver lock
//   m_ch[ch].csDriver alone and calls it after releasing the lock, so a camera
//   that stopped answering holds up only its caller, never the timers or
//   other channels, and no such caller waits for a turn that holds the
//   channel lock m_ch[ch].cs over a driver call. The channel lock guards which
//   driver a channel has (with the driver lock), the driver's patrol record
//   and the supervision's reads of its state words.
// - Lock order: m_ch[ch].cs, then m_ch[ch].csDriver, m_ch[ch].csParam or
//   the driver's locks, then the status table's locks. No code holds two
//   channel locks, and no code posts to a queue while holding one: a full
//   ring makes the poster wait for the queue's thread, which may need that
//   lock. The channel lock is not re-entrant.
// - SendMessage must not be called on the channel's own queue thread.
// - Plain words (motion, input values, sub-stream supervision state, the CPU
//   sample) are read and written without locks.
//
// Ownership: the monitor owns its drivers, shared for the length of a call
// with the threads that call them: a removed driver is deleted when the last
// call on it returns. A parameter block posted without a completion event
// belongs to the queue (allocated as new BYTE[]).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/LiteMsg.h"
#include "base/QvMessageQueue_linux.h"
#include "base/Types.h"
#include "base/cpuusage.h"
#include "base/wxutil_linux.h"
#include "core/CameraControl.h"
#include "core/IPCamConstLite.h"
#include "core/PTZSettings.h"
#include "services/DDNSUpdater.h"

class CIPCamBaseLite;

typedef CIPCamBaseLite* (*CREATE_FUNC)();
typedef int (*GET_BRAND_COUNT_FUNC)();
typedef LITE_BRAND (*GET_BRAND_FUNC)(int index);
typedef int (*GET_MODEL_COUNT_FUNC)();
typedef const char* (*GET_MODEL_NAME_FUNC)(int index);
typedef LITE_BRAND (*GET_MODEL_BRAND_FUNC)(int index);
typedef int (*GET_MODEL_INDEX_FUNC)(const char* modelName);

// One row of the driver factory table.
struct ManufactorModuleItem {
  BOOL enabled;
  LITE_MANUFACTURER manufactor;
  CREATE_FUNC createFunc;
  GET_BRAND_COUNT_FUNC getBrandCountFunc;
  GET_BRAND_FUNC getBrandFunc;
  GET_MODEL_COUNT_FUNC getModelCountFunc;
  GET_MODEL_NAME_FUNC getModelNameFunc;
  GET_MODEL_BRAND_FUNC getModelBrandFunc;
  GET_MODEL_INDEX_FUNC getModelIndexFunc;
};

class CIPCamMonitor : public ICameraControl {
 public:
  // The shipped factory table: Vivotek, Orvel, Orvel2, Hunt (defined with
  // the other family rows in IPCamInfoFamily.cpp).
  static const ManufactorModuleItem sm_manufactor_list[];
  static const int sm_manufactor_count;

  // The housekeeping turn's interval (ms).
  static constexpr DWORD kHousekeepingMs = 2000;
  // Time-outs of the reconnect supervision (ms).
  static constexpr DWORD kPacketLostMs = 20000;
  static constexpr DWORD kConnectHangMs = 30000;
  static constexpr DWORD kRetryLostMs = 30000;
  static constexpr DWORD kRetryGiveUpMs = 20000;
  static constexpr DWORD kRetryFailMs = 15000;
  // A stream silent this long (or twice its own picture gap, when longer)
  // just after the recorder's own stall is reconnected without waiting for
  // the loss.
  static constexpr DWORD kResumeQuietMs = 1500;
  // Waits before the first tries of a camera this machine saw lost, from
  // the loss or the last failed try, so that it is tried 2, 4, 8 and 16 s
  // after the loss (a camera back 5-8 s after it went records within 5 s);
  // kRetryLostMs after them.
  static constexpr DWORD kFirstRetriesMs[] = {2000, 2000, 4000, 8000};
  // The pulse that tells a stall of the process from a late turn.
  static constexpr DWORD kPulseMs = 500;
  // A sub-stream kind counts as watched while read at most this long ago.
  static constexpr DWORD kSubStreamWatchMs = 59999;
  // How long a synchronous request waits for its handler.
  static constexpr DWORD kSendTimeoutMs = 10000;
  static constexpr DWORD kStopWaitMs = 5000;

  // Starts the nine queue threads; no driver, no timer.
  CIPCamMonitor();
  // Stop, then closes the queues (their pending requests run first), then
  // ends the timers.
  ~CIPCamMonitor() override;
  CIPCamMonitor(const CIPCamMonitor&) = delete;
  CIPCamMonitor& operator=(const CIPCamMonitor&) = delete;

  // Starts the four timers and creates "/tmp/ddns_ini_updated". FALSE at once
  // when a queue does not run; else TRUE when all timers started.
  BOOL Start();
  // Stops the housekeeping timer, posts disconnect, both sub-stream
  // disconnects and destroy to every channel, waits until the channels ran
  // them (kStopWaitMs at most in all) and removes the status file. TRUE.
  BOOL Stop();

  // ---- Requests (fSync TRUE waits up to 10 s for the handler) ------------

  // Creates the driver of channel param->ID; with bInitCreate FALSE it also
  // connects it, with TRUE the supervision connects it on its next turn.
  // Stores bInitCreate into the caller's record.
  BOOL CreateIPCam(LITE_CONNECT_PARAM* param, BOOL bInitCreate, BOOL fSync);
  BOOL ConnectIPCam(long ch, BOOL fSync);
  BOOL DisconnectIPCam(long ch, BOOL fSync);
  // Disconnects the main stream and both sub-streams, then deletes the driver.
  BOOL DestroyIPCam(long ch, BOOL fSync);
  BOOL ConnectDualStreamingIPCam(DUAL_STREAM_TYPE kind, int ch);
  BOOL DisconnectDualStreamingIPCam(DUAL_STREAM_TYPE kind, int ch);
  // param: null or a block allocated with new BYTE[size], which the queue
  // owns once the post succeeded (the caller keeps it on FALSE).
  BOOL PostMessage(LITE_MSG msg, void* param, int size, long ch);
  // Waits for the handler. The handler works on a copy of param that the
  // request owns together with its event; the copy comes back into param
  // only when the handler finished in time, so a late handler never writes
  // into the caller's memory.
  BOOL SendMessage(LITE_MSG msg, void* param, int size, long ch);
  // How long SendMessage waits (kSendTimeoutMs unless a test shortens it).
  void SetSendTimeout(DWORD ms) { m_sendTimeoutMs = ms; }
  static BOOL IsValidConnectParam(const LITE_CONNECT_PARAM* p);
  // Publishes whether sub-streams are enabled ("dualstreaming.ini").
  BOOL ReloadSubStreaming();
  BOOL ReloadSubStreaming(long ch, const LITE_CONNECT_PARAM* param);
  // Takes the driver's codec and sub-stream limits into the channel's copies.
  // REQUIRES: on the channel's queue thread (it reads the driver unlocked).
  void UpdateSubStreamParam(long ch, int unused = 0);
  // A shared reference to channel ch's driver, or null for a bad channel or
  // none; waits only for a pointer's copy. The caller calls it holding no
  // monitor lock.
  std::shared_ptr<CIPCamBaseLite> Driver(long ch);
  BOOL AutoDetectIPCam(LITE_CONNECT_PARAM* param);

  // ---- Status queries (never wait for a queue) ---------------------------

  IPCamStatus GetIPCamChStatus(long ch) override;
  BOOL GetAllIPCamChStatus(IPCamStatus* out);
  BOOL IsConnectionLost(long ch) override;
  IPCamStatus GetDualStreamingConnectionStatus(DUAL_STREAM_TYPE kind, long ch);
  BOOL GetChannelEnabledStatus(int* out, int count) override;
  // out: 32 bytes.
  BOOL GetIPCamModelName(long ch, char* out) override;
  BOOL GetIPCamParam(long ch, LITE_CONNECT_PARAM* out);
  BOOL GetSubStreamParam(long ch, eCompressType& type, SUB_STREAM_PARAM* out) override;
  BOOL IsSupportAudio(long ch) override;
  DWORD GetPTZCapabilty(long ch) override;
  BOOL GetAllPTZCapabilty(unsigned long* out) override;
  int GetDINum(long slot) override;
  int GetDONum(long slot) override;
  BOOL GetAllDINum(int* out);
  BOOL GetAllDONum(int* out);
  DWORD GetDIStatus(long slot) override;
  DWORD GetDOStatus(long slot) override;
  void SetMotionValue(long ch, int bHasMotion) override;
  BOOL GetMotionValue(long ch) override;
  void SetDIValue(long ch, DWORD value);
  DWORD GetDIValue(long ch);
  void GetCpuMemStatus(float& cpu, unsigned long& total, unsigned long& free);

  // ---- Supervision (IPCamMonitorTimers.cpp, IPCamMonitorDualStream.cpp) --

  // One housekeeping turn, respectively one disk turn; context is the monitor.
  static void TimerHandler(void* context);
  static void TimerDiskHandler(void* context);
  void CheckCpuMemory();
  // The main-stream reconnect machine over all channels.
  void CheckIPCam();
  void CheckSchedule();
  // Rewrites "/var/zylo/vornstatus".
  void UpdateSystemInfo();
  void CheckAccess();
  // Called by the live server when a viewer starts or ends a sub-stream
  // session; the channel is not used (a kind runs for all channels).
  BOOL StartDualStreaming(DUAL_STREAM_TYPE kind, int ch) override;
  BOOL StopDualStreaming(DUAL_STREAM_TYPE kind, int ch) override;
  BOOL NeedStartDualStreaming(DUAL_STREAM_TYPE kind, int ch = 0);
  BOOL CheckDualStreamingStatus(DUAL_STREAM_TYPE kind);
  DWORD GetLastAccessDualStraming(DUAL_STREAM_TYPE kind, int ch = 0);
  // The sub-stream reconnect machine of one kind over all channels.
  void CheckDualStreamingIPCam(DUAL_STREAM_TYPE kind);
  // Not scheduled: reloads "ddns.ini" when flagged, then updates.
  BOOL DDNSUpdate();

  // ---- PTZ, presets, patrol, outputs (IPCamMonitorPTZ.cpp) ---------------
  // Each gives FALSE for a channel outside 0-8 or without a driver;
  // otherwise calls the driver (outside the channel lock) and gives TRUE.

  BOOL PanRight(long ch) override;
  BOOL PanLeft(long ch) override;
  BOOL TiltDown(long ch) override;
  BOOL TiltUp(long ch) override;
  BOOL ZoomWide(long ch) override;
  BOOL ZoomTele(long ch) override;
  BOOL Home(long ch) override;
  BOOL UpRight(long ch) override;
  BOOL UpLeft(long ch) override;
  BOOL DownRight(long ch) override;
  BOOL DownLeft(long ch) override;
  BOOL FocusNear(long ch) override;
  BOOL FocusFar(long ch) override;
  BOOL AutoFocus(long ch) override;
  BOOL PanStop(long ch) override;
  BOOL TiltStop(long ch) override;
  BOOL ZoomStop(long ch) override;
  BOOL FocusStop(long ch) override;
  BOOL TiltPanStop(long ch) override;
  BOOL Move(long ch, int x, int y) override;
  BOOL AreaZoom(long ch, int x, int y, float zoomRatio) override;
  BOOL PTZbyJoystick(long ch, int x, int y, int z) override;
  BOOL SetPreset(long ch, unsigned char number, const char* name) override;
  // Calls the driver on the caller's thread (the patrol posts instead).
  BOOL GoToPreset(long ch, unsigned char number) override;
  // Clears the preset and removes it from the active patrol group, which is
  // then stored in the patrol file.
  BOOL ClearPreset(long ch, unsigned char number) override;
  void SetPatrol(long ch, int bEnable) override;
  BOOL GetPatrolOpt(long ch, CPTZSettings::PatrolOpt& out) override;
  void SetPatrolOpt(long ch, CPTZSettings::PatrolOpt options) override;
  // Fills the preset and dialect fields of s and ext; the others keep the
  // caller's values.
  BOOL GetPTZSettings(long ch, CPTZSettings& s, CPTZSettingsExt& ext) override;
  BOOL SetDOLevel(long ch, int pin, bool on) override;
  static void TimerPatrolHandler(void* context);
  static void TimerOutputDurationHandler(void* context);

  // The queue handler of every channel; context is the monitor.
  static int MsgQueueHandler(LITE_MSG msg, void* param, int size, CQvEvent* done, long ch, void* context);

 private:
  struct SyncRequest;

  static bool ChannelOk(long ch);
  static bool SubStreamKindOk(DUAL_STREAM_TYPE kind) { return kind == kDUAL_STREAM_QCIF || kind == kDUAL_STREAM_CIF; }
  // Posts a heap copy of src (size bytes) to ch's queue; the copy is freed
  // here when the post fails, else by the handler.
  BOOL PostCopy(LITE_MSG msg, const void* src, int size, long ch);
  // Writes an assertion line naming caller when ch's queue is not running.
  bool QueueRunning(long ch, const char* caller);

  // Queue handler steps (IPCamMonitorHandler.cpp); all on ch's queue thread.
  void HandleMessage(LITE_MSG msg, void* param, int size, long ch);
  void OnDestroy(long ch, void* param, int size);
  void OnConnect(long ch, void* param, int size);
  void OnDisconnect(long ch, void* param, int size);
  void OnCreate(long ch, void* param, int size);
  void OnGotoPreset(long ch, void* param, int size);
  void OnConnectSubStream(long ch, DUAL_STREAM_TYPE kind);
  void OnDisconnectSubStream(long ch, DUAL_STREAM_TYPE kind);
  // Publishes the channel's state to the status table and the I/O devices;
  // all zero and disconnected clears it.
  void PublishState(long ch, IPCamStatus status, DWORD caps, int diNum, int doNum);
  void ClearPublishedState(long ch) { PublishState(ch, qvCamDisconnect, 0, 0, 0); }
  void SetReconnectState(long ch, CIPCamBaseLite* cam, ReconnectStatus s);
  void SetSubStreamReconnectState(long ch, CIPCamBaseLite* cam, DUAL_STREAM_TYPE kind, ReconnectStatus s);
  // Takes the waiting request that owns done (and forgets the ones posted
  // before it, which the queue has passed); null when there is none.
  std::shared_ptr<SyncRequest> TakeSyncRequest(long ch, CQvEvent* done);
  // Posts msg for the handler to answer on request->done (with the request's
  // block as its parameter when withBlock); FALSE when the queue refused it.
  BOOL PostSyncRequest(LITE_MSG msg, const std::shared_ptr<SyncRequest>& request, bool withBlock, int size, long ch);

  // Supervision steps (IPCamMonitorTimers.cpp).
  void HousekeepingTurn();
  void DiskTurn();
  // The machines at one tick of the turn.
  void CheckIPCamAt(DWORD now);
  void CheckDualStreamingIPCamAt(DUAL_STREAM_TYPE kind, DWORD now);
  void RestartServices();
  int RecordingCode(int mode, long ch);
  void PatrolTurn();
  struct PatrolStamp;
  // Whether the group's next move is due at nowMs (wall: present seconds),
  // after the channel's last move stamp.
  static bool PatrolDue(const PatrolStamp& stamp, const CPTZSettings::PatrolGroup& group, int groupIndex, DWORD nowMs,
                        int64_t wall);
  void OutputDurationTurn();

  // Calls fn(driver) on a shared reference, outside the channel lock; FALSE
  // for a bad channel or without a driver.
  template <typename Fn>
  BOOL WithDriver(long ch, Fn fn);

  // The driver of each channel; written only by the channel's queue thread
  // under m_ch[ch].cs and m_ch[ch].csDriver, read by others under either
  // and by the queue thread under neither (a rule of two locks and a
  // thread, which no annotation states).
  std::shared_ptr<CIPCamBaseLite> m_cam[MAX_NUM_OF_IPCAM];
  // The patrol's last move of a channel on the tick count, with the move
  // time and group it wrote into the patrol record.
  struct PatrolStamp {
    bool set;
    DWORD preTime;
    int group;
    DWORD ms;
  };
  // One channel's locks and what each guards.
  struct ChannelLocks {
    // The channel lock.
    CQvCritSec cs;
    // A leaf lock held only to copy or replace m_cam[ch], never over a
    // driver call: Driver() takes this one alone, so the outputs and moves
    // it serves never wait for work that calls a driver under the channel
    // lock (a patrol turn asking a preset's name).
    CQvCritSec csDriver;
    // A leaf lock around copies of the records.
    CQvCritSec csParam;
    // The record the driver was created from.
    LITE_CONNECT_PARAM param GUARDED_BY(csParam) = {};
    // Written by the queue thread.
    SUB_STREAM_PARAM subStream GUARDED_BY(csParam) = {};
    PatrolStamp patrolStamp GUARDED_BY(cs) = {};
    // Synchronous requests waiting for or being handled by the channel's
    // queue, in posting order; csSyncPost keeps that order equal to the
    // queue's.
    CQvCritSec csSyncPost ACQUIRED_BEFORE(csSync);
    CQvCritSec csSync;
    std::vector<std::shared_ptr<SyncRequest>> sync GUARDED_BY(csSync);
  };
  ChannelLocks m_ch[MAX_NUM_OF_IPCAM];
  // Set once at construction: the queues and their threads.
  CQvMessageQueue m_queue[MAX_NUM_OF_IPCAM];
  std::atomic<eCompressType> m_eMainStreamCompressType[MAX_NUM_OF_IPCAM];
  CQvTimer m_timer;
  CQvTimer m_timer_disk;
  CQvTimer m_timer_patrol;
  CQvTimer m_timer_od;
  CQvTimer m_timer_pulse;
  std::atomic<BOOL> m_MotionValue[MAX_NUM_OF_IPCAM];
  std::atomic<DWORD> m_DIValue[MAX_NUM_OF_IPCAM];
  // Written by the housekeeping thread; read as a copy.
  CpuMemUsage m_cpuMemUsage;
  CQvCritSec m_csCpuMem;
  CDDNSUpdater m_DDNSUpdater;
  // Sub-stream supervision: written by the housekeeping thread and the live
  // server's connection threads.
  std::atomic<BOOL> m_bQCIF;
  std::atomic<DWORD> m_lastAccessQCIF;
  std::atomic<BOOL> m_bCIF;
  std::atomic<DWORD> m_lastAccessCIF;
  std::atomic<DWORD> m_sendTimeoutMs{kSendTimeoutMs};
  // Disk turn: tick of the last disk-fault check (disk timer thread only).
  // Intervals run on the tick count: wall time steps back with the daylight
  // saving change and with any clock setting.
  DWORD m_lastDiskCheckMs;
  BOOL m_diskCheckStarted;
  // Beats the run clock on a thread of its own.
  static void TimerPulseHandler(void* context);
  // Whether channel ch, connected, sent nothing since the stall that ended
  // at resumed (0: none) for longer than its pace allows, once per stall;
  // outside a stall, samples the pace.
  bool QuietAfterStall(int ch, IPCamStatus conn, DWORD packet, DWORD now, DWORD resumed);
  // Per channel, housekeeping thread only: the ages of the last packet seen
  // by the last turns outside a stall (the camera's pace), when the machine
  // saw the channel lost (0: not lost) and its failed tries since.
  static constexpr int kPaceTurns = 8;
  DWORD m_packetAge[MAX_NUM_OF_IPCAM][kPaceTurns] = {};
  int m_packetAgeNext[MAX_NUM_OF_IPCAM] = {};
  DWORD m_lostSince[MAX_NUM_OF_IPCAM] = {};
  int m_failedTries[MAX_NUM_OF_IPCAM] = {};
  // Per channel, housekeeping thread only: the resume whose quiet reconnect
  // was made (one per resume), and the tick of a quiet reconnect not yet
  // answered by a packet (0: none), whose failure is then logged as a loss.
  DWORD m_quietRetryFor[MAX_NUM_OF_IPCAM] = {};
  DWORD m_quietRetryAt[MAX_NUM_OF_IPCAM] = {};
};

// For tests: makes the monitor's queue handlers use another factory table
// for the object's lifetime. Not thread-safe: install before creating
// drivers and remove after they are gone.
class CManufactorListOverride {
 public:
  CManufactorListOverride(const ManufactorModuleItem* list, int count);
  ~CManufactorListOverride();
  CManufactorListOverride(const CManufactorListOverride&) = delete;
  CManufactorListOverride& operator=(const CManufactorListOverride&) = delete;

 private:
  const ManufactorModuleItem* m_prevList;
  int m_prevCount;
};
