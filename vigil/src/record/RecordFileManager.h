// CRecordFileManager, the recording singleton (g_pRecordFileManager): one
// recording state per camera channel that turns the packets of the frame
// path into record files, day index lines and record.log lines (layout and
// invariants in README.md).
//
// Threads: the receivers hand their packets over to FrameSink(), which
// queues them and returns at once; the store's writer thread
// (RecordQueue.h) then calls SetFileHeader and HandlePacket, as tests do
// directly. Other callers: the monitor's timers (HandleChangeDate,
// HandleRecycle), its channel threads and the command loop (ConnectLost),
// the scheduler (Start, Stop), servers and the event engine (queries,
// database inserts).
// Locks: m_ChannelCS[ch] guards m_RecordFile[ch], m_IsStarted[ch] (written
// under it, read without), the start time and the audio flag. Order: one
// channel lock, then at most one of the storage lock and the record-log
// lock, each released before the next. A receiver (the camera's data lock
// held) takes only its channel's queue lock, alone; Stop, ConnectLost, a
// switch of operation and the header queries wait for the writer before
// they take the channel lock.
// m_cs guards the disk-full state; recycling holds it while it takes each
// channel lock in turn, and nothing takes it while holding a channel lock.
// m_csRepair serialises the store's repairs (start-up, and on the disk tick
// a volume that became usable and a close that failed); no writer takes it,
// it comes before the record-log lock and never with m_cs. m_csInUse guards
// the day folders and files in use, the repaired roots, the roots waiting
// for their repair with the lines held for them, and the repairs waiting for
// a disk tick; it is taken last, alone.
// m_csSystemLog and m_csPosRecord guard the day databases, each taken alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/DateTime_linux.h"
#include "base/QvString_linux.h"
#include "base/Types.h"
#include "base/wxutil_linux.h"
#include "core/FrameSinks.h"
#include "core/IPCamConstLite.h"
#include "record/DaySchedule.h"
#include "record/RecordFileWriter.h"
#include "record/RecordQueue.h"
#include "formats/RecordFormat.h"
#include "formats/RecordNames.h"
#include "formats/ScheduleTypes.h"
#include "record/StorageParam.h"
#include "record/TempChannelFileMgr.h"

class CSystemLog;
class PosRecord;

// A channel's recording state.
struct RecordFile {
  RecordFile();

  DWORD channel_index = 0;
  BYTE aHeader[kRecordHeaderSize];  // begins every file of the channel
  int header_size = kRecordHeaderSize;
  BOOL fTotalTimeSpanDirty = FALSE;         // video counted since the last open/close
  BOOL fTotalFileSizeDirty = FALSE;         // bytes added since the last open/close
  BOOL bLocationChanged = FALSE;            // the next I-frame begins a file under the new root
  BOOL bForceChangeFile = FALSE;            // the next I-frame begins a new file
  BYTE fps = 0;                             // 0: nothing begun since the last reset
  DWORD prev_record_iframe_time_stamp = 0;  // ms in the file of its first I-frame
  DWORD current_iframe_time_stamp = 0;      // ms in the file of the latest I-frame
  DWORD current_file_pointer = 0;           // where the next packet lands
  DWORD current_time_stamp = 0;             // ms from the first frame to the latest video frame
  time_t start_time = 0;                    // wall-clock start of the current file
  WORD start_time_ms = 0;
  ScheduleOperation eCurrOperation = kSCHEDULE_OPERATION_NONE;
  QvString file_path;                   // root of the current file, ending in "/"
  QvString out_filename;                // "C%05dA....dat"
  QvString out_filepath_1;              // "YYYYMMDD"
  QvString out_filepath_2;              // "YYYYMMDD/C%05d/hh"
  QvString out_fullpath;                // out_filepath_2 + "/" + out_filename
  CRecordFileWriter file;               // the open record file
  std::vector<IFrameInfo> IFrameArray;  // I-frames of the open file
  DWORD preAlarmTime = 5000;
  DWORD postAlarmTime = 5000;
  BOOL fRecordOnEvent = FALSE;
  BOOL fEventOccured = FALSE;
  BOOL fEventDisappeared = FALSE;
  DWORD dwEventDisappearedTime = 0;
  BOOL fForceWriteOutIBlockBuffer = FALSE;
  BOOL fStopRecordAfterOneIBlock = FALSE;
  // The block while recording on events: the stream header, then the
  // packets since the block's I-frame, as a record file would begin.
  std::vector<BYTE> IBlock;
  int video_frame_captured = 0;  // frames in the block
  int audio_frame_captured = 0;
  int headerCount = 0;      // SetFileHeader calls, for status readers
  QvString dayInUse;        // the day folder marked in use for the open file
  uint64_t start_mono = 0;  // monotonic ms at the file's start: tells a clock step from time passing
};

class CRecordFileManager : public IRecordPacketSink, private CRecordQueue::IWriter {
 public:
  CRecordFileManager();
  ~CRecordFileManager() override;
  CRecordFileManager(const CRecordFileManager&) = delete;
  CRecordFileManager& operator=(const CRecordFileManager&) = delete;

  // ---- Recording (channel indexes 0-8 unless said otherwise) -------------
  // Starts a channel: a record.log line with op under the current root; the
  // first file begins at the next I-frame. Already started: no change, and
  // no wait on the channel's writer. Start and Stop of a channel are not
  // called at once (the scheduler's lock orders them).
  BOOL Start(int channel_index, ScheduleOperation op, BOOL bResetAttrib);
  void StartAll();
  // Writes what the channel's receiver handed over, closes the file (tail,
  // sync, day index line), then record.log 0. Not started: at once.
  BOOL Stop(int channel_index);
  // Stops every channel, then runs the repair of a volume still waiting for
  // it (the shut-down: no disk tick follows).
  void StopAll();
  BOOL IsStarted(int channel_index);
  // 6 for a channel outside 0-8.
  ScheduleOperation GetCurrOperation(DWORD channel_index);
  // Writes what the channel's receiver handed over, then closes the file
  // of a channel whose camera is gone; it stays started.
  BOOL ConnectLost(DWORD channel_index);

  // ---- Recording on events -------------------------------------------------
  // Applies a schedule slice: alarm times, audio, event items, operation,
  // once what the channel's receiver handed over before the call has been
  // written (a change at all; a slice the channel has already, at once).
  BOOL SwitchOperation(DWORD channel_index, SchedSlice* pSlice);
  BOOL IsRecordEventItemEqual(DWORD channel_index, SchedSlice* pSlice);
  // Whether one of the channel's event items is active now.
  BOOL CheckEventHappen(DWORD channel_index);
  // The channel's pre-alarm store (tests wait for its copies).
  CTempChannelFileMgr& TempStore(int channel_index) { return m_TempChannelFileMgr[channel_index]; }
  // The in-memory block is capped; a longer group of pictures is dropped.
  static constexpr size_t kMaxBlockBytes = 32u * 1024 * 1024;

  // ---- Frame path --------------------------------------------------------
  // What the frame path feeds (the daemon registers it): the hand-over
  // queues of the channels, written by the store's writer thread.
  IRecordPacketSink* FrameSink() { return &m_handOver; }
  CRecordQueue& HandOver() { return m_handOver; }
  // TRUE while the channel drops pictures because the disk is behind.
  BOOL DiskBehind(DWORD channel_index) const { return m_handOver.DiskBehind(channel_index); }
  // The store's side of it (the store's writer thread, or a test's):
  // Writes the channel's name into the caller's header (in place) and keeps
  // at most 64 bytes of it for the next file. Any tag change makes the next
  // I-frame begin a new file.
  void SetFileHeader(DWORD channel_index, BYTE* pFileHeader, int headerLen) override;
  // Records one packet: header (at least 12 bytes: a ZyloPacketHeader, then
  // any codec configuration) and payload. TRUE when written, or dropped by
  // rule; FALSE when not started or a file could not be begun or written.
  BOOL HandlePacket(long channel_index, BYTE* pHeader, int headerLen, BYTE* pBuffer, int bufferLen,
                    PacketType packet_type, BOOL isAudio, DWORD dwTime) override;

  // ---- Timers --------------------------------------------------------------
  // Day change: record.log pair and a new file at the next I-frame. A
  // channel whose lock its writer holds longer than kDateLockWaitMs (the
  // disk holds it) is left to the next call, a clock step kept for it till
  // then: the caller's turn also watches the cameras.
  void HandleChangeDate(time_t curr_time, WORD curr_time_ms);
  static constexpr DWORD kDateLockWaitMs = 50;
  // The disk timer: keep-days, the storage check, recycling of the oldest
  // day and the disk-full state. Never deletes today's folder or a day
  // folder in use; those are skipped for the next day.
  void HandleRecycle(time_t curr_time);
  // The storage event daemon's flags: TRUE (with an event-log line) when a
  // flag file's folder holds an entry; an empty folder's flag file goes.
  BOOL GetDiskAbnormalStatusFromz2orizez();
  // TRUE while a folder the store needs cannot be made (or a test set it);
  // the volume table of this build is a built-in text and is not used.
  BOOL GetDiskAbnormalStatus();
  // Test seam: sets the disk-full state (until the next disk check) and the
  // abnormal answer (until set again).
  void SetDiskStates(BOOL full, BOOL abnormal);
  // Every channel's next I-frame begins a file under the (new) current root.
  void NotifyLocationChanged();
  // Start-up repair (before any camera): in every day folder of every usable
  // root, completes orphan files and closes each channel's operation left
  // open in record.log; empties TempData. A root that becomes usable later,
  // and a day whose file failed to close, are repaired at run time.
  void HandleConsistency();
  BOOL GetDiskFullStopRecording();
  BOOL GetRecycleEnabled() { return m_storage_param.GetRecycleEnabled(); }
  BOOL SetRecycleEnabled(BOOL e) { return m_storage_param.SetRecycleEnabled(e); }
  BOOL GetKeepDaysEnabled() { return m_storage_param.GetKeepDaysEnabled(); }
  BOOL SetKeepDaysEnabled(BOOL e) { return m_storage_param.SetKeepDaysEnabled(e); }
  UINT GetKeepDays() { return m_storage_param.GetKeepDays(); }
  UINT SetKeepDays(UINT days) { return m_storage_param.SetKeepDays(days); }
  // Day folders (full paths) that recycling must leave: open record files
  // and running pre-alarm copies mark theirs. Marks are counted.
  void MarkDayInUse(const QvString& dayFolder);
  void ReleaseDayInUse(const QvString& dayFolder);
  // Record files being written (full paths): the run-time repair leaves them.
  void MarkFileOpen(const std::string& path);
  void ReleaseFileOpen(const std::string& path);

  // ---- Locations and day folders ------------------------------------------
  // The current record root, without a day; FALSE when there is none.
  BOOL GetCurrentRecordingFolder(QvString& folder);
  // Today's folder under the current root ("" when there is none); made
  // first when create is TRUE.
  QvString TodayFolder(BOOL create);
  STORAGE_PARAM& Storage() { return m_storage_param; }
  // The current record root for a new write (a late volume is noted for
  // the disk tick's repair); FALSE without one.
  BOOL ReadyRoot(QvString& root) { return CurrentRoot(root); }

  // ---- Day databases -----------------------------------------------------
  BOOL ConnectSystemLogDB();
  BOOL ConnectPosRecordDB();
  // Re-opens both databases in today's folder when their day differs.
  void NotifyDBChangeFolder();
  // Moves both text logs to today's folder.
  void NotifyQvLogDChangeFolder();
  BOOL InsertBackup(const char* detail, CDateTime time);
  BOOL InsertExportVideo(const char* detail, CDateTime time);

  // ---- Observation -----------------------------------------------------------
  // The stream header the next file begins with (a copy), once what was
  // handed over before the call is written.
  std::vector<BYTE> GetFileHeader(DWORD channel_index);
  int GetHeaderCount(DWORD channel_index);
  // Called on the receiver's thread as it hands over each stream header and
  // packet to FrameSink() (lock-order checks).
  typedef void (*PacketProbe)(long channel, void* context);
  void SetPacketProbe(PacketProbe probe, void* context);
  // Sees what the frame path hands over to FrameSink(), on the receiver's
  // thread, before it is queued. A stream header comes with type
  // kPACKET_TYPE_HEADER and no packet header.
  typedef void (*PacketTap)(long channel, const BYTE* header, int headerLen, const BYTE* payload, int payloadLen,
                            PacketType type, BOOL isAudio, void* context);
  void SetPacketTap(PacketTap tap, void* context);
  // TRUE while a receiver hands a packet or stream header of the channel
  // over to FrameSink().
  BOOL IsChannelLocked(DWORD channel_index);
  // The channel's lock (null outside 0-8): a reader that rewrites the
  // channel's day index holds it so that no appended line is lost.
  CQvCritSec* ChannelLock(DWORD channel_index) {
    return channel_index < static_cast<DWORD>(MAX_NUM_OF_IPCAM) ? &m_ChannelCS[channel_index] : nullptr;
  }

 private:
  // CRecordQueue::IWriter: the store's writer thread.
  void WriteHeader(DWORD channel, BYTE* header, int length) override;
  void WritePacket(long channel, BYTE* header, int headerLen, BYTE* payload, int payloadLen, PacketType type,
                   BOOL isAudio, time_t time, WORD timeMs) override;
  // HandlePacket with the packet's time (the hand-over's).
  BOOL WritePacketAt(long channel_index, BYTE* pHeader, int headerLen, BYTE* pBuffer, int bufferLen,
                     PacketType packet_type, time_t now, WORD nowMs);
  static void HandOverSeen(long channel, const BYTE* header, int headerLen, const BYTE* payload, int payloadLen,
                           PacketType type, BOOL isAudio, void* context);

  // Each REQUIRES the channel's lock.
  void ResetRecordAttribs(RecordFile& rec, ScheduleOperation op);
  // Closes the open file (unless neither dirty flag is set and not forced):
  // tail, data sync, then the day index line. end = time of closing.
  void FlushCapFile(RecordFile& rec, BOOL force, time_t end, WORD endMs);
  // The record.log pair of a started channel whose last start line lies on
  // an earlier day. REQUIRES: the channel's lock held.
  void ChangeDayOfChannel(int ch, time_t curr_time, WORD curr_time_ms);
  // Begins a file at an I-frame that arrived at now/nowMs.
  BOOL ProcessNewCapFile(RecordFile& rec, time_t now, WORD nowMs);
  BOOL ProcessInsertCapFile(RecordFile& rec);
  // Creates the record file named by the record (exclusively, next free ms).
  BOOL OpenCapFile(RecordFile& rec);
  // The packet header as stored: packet_size counts the bytes stored.
  void StoredPacketHeader(RecordFile& rec, const BYTE* pHeader, DWORD stored, bool iframe, BYTE* head);
  // Recording on events.
  static bool Waiting(const RecordFile& rec) { return rec.fRecordOnEvent && !rec.fEventOccured; }
  void EventBookkeeping(int ch, RecordFile& rec);
  bool ProcessWritePacketToBuffer(RecordFile& rec, BYTE* pHeader, int headerLen, BYTE* pBuffer, int bufferLen,
                                  bool newFile, bool iframe);
  BOOL ProcessWriteIBlockBuffer(RecordFile& rec);
  BOOL ProcessWritePacket(RecordFile& rec, BYTE* pHeader, int headerLen, BYTE* pBuffer, int bufferLen, bool iframe);
  // A failed write or open: the file ends without tail; waits for an I-frame.
  void FailFile(RecordFile& rec);
  void WriteLogLine(RecordFile& rec, time_t t, ScheduleOperation op, const QvString& root);
  void ReleaseDay(RecordFile& rec);
  // The system-log database follows today's folder (at the day change).
  void MoveSystemLogDB();

  // Recycling (disk timer thread).
  bool DayProtected(const QvString& dayFolder, long today);
  // The oldest day folder of a root that recycling may take: FALSE for none.
  BOOL FindOldestTakenDay(const QvString& root, long today, QvString& name);
  void DeleteDayFolder(const QvString& path, bool recycling);
  BOOL HandleKeepDays(UINT days, time_t now);
  // FALSE while a wall-clock step has not yet held for an hour.
  bool KeepDaysClockTrusted(time_t now);
  void SetDiskFull(BOOL full);
  // After a check that succeeded: the disk is usable, maybe under a new root.
  void AfterGoodCheck();

  // Repairs (RecordRepair.cpp). Each REQUIRES m_csRepair.
  // Completes the orphans of a day folder (files open now are left);
  // FALSE when one could not be completed yet.
  bool RepairOrphans(const std::string& dayFolder);
  // Closes the operations left open in a day's record.log; atStart: the
  // process has opened none of them.
  void RepairStopLines(const std::string& dayFolder, time_t now, bool atStart, const RecordTime* notAfter = nullptr);
  // Stop lines in every day folder of a root; notAfter (per channel, null
  // or year 0: none) bounds each stop.
  void RepairRootStopLines(const QvString& root, time_t now, bool atStart, const RecordTime* notAfter = nullptr);
  // The current root; one that has just become usable is noted for the
  // disk tick's repair (no writer waits for it).
  BOOL CurrentRoot(QvString& root);
  void EnsureRootReady(const QvString& root);
  // The disk tick: repairs the roots noted unready (orphans, then the stops
  // of the runs a crash left open, dated no later than this process's first
  // line there), then appends the lines held for them and marks them ready.
  void RepairLateRoots();
  // A record.log line of a channel under root; held, in order, while root
  // waits for its repair, so that it follows the crash's stop.
  void LogLine(const RecordTime& t, int channel, ScheduleOperation op, const QvString& root);
  // The key of a root in the sets: its name without the trailing slash.
  static std::string RootKey(const QvString& root);
  // A root seen unusable is repaired again when it returns.
  void ForgetRoot(const QvString& root);
  // The disk tick: waiting repairs whose volume is usable.
  void RunWaitingRepairs();
  // A close that failed leaves an orphan for the next disk tick.
  void QueueDayRepair(const QvString& dayFolder);
  // A wall-clock step since the last day-change check: each started
  // channel's operation stops at the last good time and starts again now.
  void StepOfChannel(int ch, time_t lastGood, time_t curr_time, WORD curr_time_ms);

  RecordFile m_RecordFile[MAX_NUM_OF_IPCAM];
  CQvCritSec m_ChannelCS[MAX_NUM_OF_IPCAM];
  std::atomic<BOOL> m_IsStarted[MAX_NUM_OF_IPCAM];
  time_t m_start_time[MAX_NUM_OF_IPCAM];
  WORD m_start_time_ms[MAX_NUM_OF_IPCAM];
  BOOL m_bRecordAudio[MAX_NUM_OF_IPCAM];
  STORAGE_PARAM m_storage_param;
  CQvCritSec m_cs;
  BOOL m_bDiskFullStopRecording GUARDED_BY(m_cs);
  // The date (YYYYMMDD) the day database was last opened for; monitor thread.
  long m_currentDate;
  CQvCritSec m_csSystemLog;
  CSystemLog* m_pSystemLog GUARDED_BY(m_csSystemLog);
  CQvCritSec m_csPosRecord;
  PosRecord* m_pPosRecord GUARDED_BY(m_csPosRecord);
  CQvCritSec m_csInUse;
  std::multiset<std::string> m_inUseDays GUARDED_BY(m_csInUse);
  std::set<std::string> m_openFiles GUARDED_BY(m_csInUse);
  std::set<std::string> m_readyRoots GUARDED_BY(m_csInUse);  // repaired while usable
  std::set<std::string> m_waitingDays GUARDED_BY(m_csInUse);
  // Roots a writer found before their repair, and the record.log lines held
  // for them.
  struct HeldLine {
    RecordTime t;
    int channel;
    ScheduleOperation op;
  };
  std::map<std::string, std::vector<HeldLine>> m_unreadyRoots GUARDED_BY(m_csInUse);
  CQvCritSec m_csRepair;
  // The last day-change check and disk tick (monitor threads): wall seconds
  // and monotonic ms, to tell a clock step from time passing.
  time_t m_lastDateWall = 0;
  uint64_t m_lastDateMono = 0;
  // A clock step a channel has yet to be given: the last time known good
  // before it, 0 for none. HandleChangeDate's thread alone.
  time_t m_stepLastGood[MAX_NUM_OF_IPCAM] = {};
  time_t m_lastDiskWall = 0;
  uint64_t m_lastDiskMono = 0;
  // Keep-days deletes nothing before this monotonic ms (a clock step holds).
  uint64_t m_keepDaysHoldUntil = 0;
  // A folder of the store could not be made: recording cannot go on there.
  std::atomic<BOOL> m_folderFault[MAX_NUM_OF_IPCAM];
  // Guarded by the channel's lock, m_ChannelCS[ch]: one element's lock of an
  // array, which no annotation can name.
  std::vector<EventRecordItem> m_vEventRecordItems[MAX_NUM_OF_IPCAM];
  // What SwitchOperation last applied to a channel: the schedule applies its
  // slice on every pass, and a pass that changes nothing waits on no writer.
  struct AppliedSlice {
    bool valid = false;
    DWORD pre = 0;
    DWORD post = 0;
    std::vector<EventRecordItem> items;
  };
  CQvCritSec m_csApplied;  // after the channel lock
  AppliedSlice m_applied[MAX_NUM_OF_IPCAM] GUARDED_BY(m_csApplied);
  std::atomic<BOOL> m_bDiskAbnormalForced{FALSE};
  std::atomic<PacketProbe> m_probe{nullptr};
  std::atomic<void*> m_probeContext{nullptr};
  std::atomic<PacketTap> m_tap{nullptr};
  std::atomic<void*> m_tapContext{nullptr};
  // Last, so that their copies end before the members above go.
  CTempChannelFileMgr m_TempChannelFileMgr[MAX_NUM_OF_IPCAM];
  // After them: its writer uses them all; the destructor joins it first.
  CRecordQueue m_handOver{this};
};
