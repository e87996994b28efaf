// STAND-IN for the record store (CRecordFileManager) until the recording
// store is built. It writes no record file; it keeps what the daemon's
// start-up, the command loop and the monitor rely on: the current recording
// folder ("/mnt/HD/HD_a2/VIDEODATA" when it exists), the day folders with the
// text logs and "SystemLog.db", the day change, and a started/stopped flag per
// channel so that status replies reflect manual recording. What the frame
// path hands it (stream headers, packets of started channels) it keeps in
// memory, per channel and bounded, so tests can check it.
//
// Thread-safe: the flags are atomics; the system-log writer is guarded by
// m_csSystemLog; each channel's frame-path state by m_csChannel[ch].
#pragma once

#include <atomic>
#include <deque>
#include <vector>

#include "base/DateTime_linux.h"
#include "base/QvString_linux.h"
#include "base/Types.h"
#include "base/wxutil_linux.h"
#include "core/IPCamConstLite.h"

class CSystemLog;

// What the store applies to a channel now.
enum ScheduleOperation : int32_t {
  kSCHEDULE_OPERATION_NONE = 0,
  kSCHEDULE_OPERATION_RECORD_ONLY = 1,
  kSCHEDULE_OPERATION_MOTION_DETECT_ONLY = 2,
  kSCHEDULE_OPERATION_RECORD_AND_MOTION_DETECT = 3,
  kSCHEDULE_OPERATION_RECORD_MOVING_ONLY = 4,
  kSCHEDULE_OPERATION_RECORD_ON_EVENT = 5,
  kSCHEDULE_OPERATION_UNDEFINED = 6
};

// One packet as the stand-in keeps it.
struct CRecordedPacket {
  PacketType type;
  BOOL isAudio;
  int headerLength;
  std::vector<BYTE> bytes;  // header bytes, then the payload
};

class CRecordFileManager {
 public:
  CRecordFileManager();
  virtual ~CRecordFileManager();
  CRecordFileManager(const CRecordFileManager&) = delete;
  CRecordFileManager& operator=(const CRecordFileManager&) = delete;

  void HandleConsistency();
  // The root of the current record location, without a day; FALSE: none.
  BOOL GetCurrentRecordingFolder(QvString& folder);
  // Today's folder under the current location ("" when there is none);
  // made first when create is TRUE.
  QvString TodayFolder(BOOL create);
  // Makes today's folder and opens its "SystemLog.db".
  BOOL ConnectSystemLogDB();
  void NotifyDBChangeFolder();
  // Moves both text logs to today's folder.
  void NotifyQvLogDChangeFolder();
  BOOL InsertBackup(const char* detail, CDateTime time);
  BOOL InsertExportVideo(const char* detail, CDateTime time);

  // Recording per channel 0-8 (callers pass valid channels).
  BOOL Start(unsigned long ch, int manual, int bForce);
  BOOL Stop(unsigned long ch);
  BOOL IsStarted(int ch);
  BOOL ConnectLost(unsigned long ch);
  void StopAll();
  ScheduleOperation GetCurrOperation(unsigned long ch);

  // The monitor's periodic calls with the present time.
  void HandleChangeDate(long seconds, unsigned short milliseconds);
  void HandleRecycle(long seconds);
  BOOL GetDiskAbnormalStatusFromz2orizez();
  // Whether recording stopped because the disks are full, and whether a
  // volume reports an abnormal state. The stand-in answers what the setters
  // said (FALSE at first).
  BOOL GetDiskFullStopRecording() { return m_bDiskFullStop; }
  BOOL GetDiskAbnormalStatus() { return m_bDiskAbnormal; }
  void SetDiskStates(BOOL full, BOOL abnormal) {
    m_bDiskFullStop = full;
    m_bDiskAbnormal = abnormal;
  }

  // The frame path, under the channel's lock. SetFileHeader writes the
  // channel's display name into the caller's header (offset 16, at most 46
  // characters, NUL at 62, 'N' at 63) and keeps a copy; HandlePacket keeps
  // the packets of a started channel from its first I-frame on.
  void SetFileHeader(unsigned long channel, BYTE* header, int length);
  void HandlePacket(long channel, BYTE* header, int headerLength, BYTE* payload, int payloadLength, PacketType type,
                    BOOL isAudio, DWORD msTime);

  // ---- Readers of what the frame path gave (copies) ----------------------
  static constexpr size_t kMaxKeptPackets = 4096;
  // Called under the channel's lock on every SetFileHeader and HandlePacket.
  typedef void (*PacketProbe)(long channel, void* context);
  void SetPacketProbe(PacketProbe probe, void* context);
  std::vector<BYTE> GetFileHeader(unsigned long channel);
  std::vector<CRecordedPacket> GetPackets(unsigned long channel);
  // Record files started (a new one after a codec change, on an I-frame).
  int GetFileCount(unsigned long channel);
  // SetFileHeader calls of the channel.
  int GetHeaderCount(unsigned long channel);
  // TRUE while another thread holds the channel's lock.
  BOOL IsChannelLocked(unsigned long channel);

 private:
  std::atomic<bool> m_started[MAX_NUM_OF_IPCAM];
  std::atomic<BOOL> m_bDiskFullStop{FALSE};
  std::atomic<BOOL> m_bDiskAbnormal{FALSE};
  // The date (YYYYMMDD) the day folders were last set for; monitor thread.
  long m_currentDate;
  CQvCritSec m_csSystemLog;
  CSystemLog* m_pSystemLog;  // guarded by m_csSystemLog

  // The frame path of each channel, guarded by m_csChannel[ch].
  struct ChannelRecord {
    char prevTag[4] = {0, 0, 0, 0};
    bool newFileWanted = false;
    bool fileOpen = false;
    int fileCount = 0;
    int headerCount = 0;
    std::vector<BYTE> header;
    std::deque<CRecordedPacket> packets;
  };
  CQvCritSec m_csChannel[MAX_NUM_OF_IPCAM];
  ChannelRecord m_channel[MAX_NUM_OF_IPCAM];
  std::atomic<PacketProbe> m_probe{nullptr};
  std::atomic<void*> m_probeContext{nullptr};
};
