#include "record/RecordFileManager.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/Globals.h"
#include "base/QvAssert.h"
#include "base/QvClock.h"
#include "base/utils_text.h"
#include "core/DaemonTrace.h"
#include "formats/H264SliceStart.h"
#include "record/RecordingHelper.h"

namespace {

// The header a channel's files begin with until the frame path sends one.
void DefaultHeader(BYTE* header) {
  memset(header, 0, kRecordHeaderSize);
  memcpy(header, "QVM4", 4);
  header[4] = 2;                                 // file_type
  header[6] = 320 & 0xFF, header[7] = 320 >> 8;  // width
  header[8] = 240;                               // height
  header[10] = 30;                               // frame_rate
}

// Splits the five-minute rule: a file spans at most this much video time.
constexpr DWORD kFileSpanMs = 300000;
// Names tried after a taken one, one millisecond apart.
constexpr int kNameAttempts = 1000;
// Wall and monotonic clocks that disagree by more than this since the last
// check mean the wall clock was set, not that time passed.
constexpr long long kClockStepMs = 60000;

long long StepMs(time_t lastWall, uint64_t lastMono, time_t wall, uint64_t mono) {
  return (static_cast<long long>(wall) - lastWall) * 1000 - static_cast<long long>(mono - lastMono);
}

}  // namespace

RecordFile::RecordFile() { DefaultHeader(aHeader); }

CRecordFileManager::CRecordFileManager()
    : m_bDiskFullStopRecording(FALSE), m_currentDate(0), m_pSystemLog(nullptr), m_pPosRecord(nullptr) {
  if (!m_storage_param.UpdateLocation() && m_storage_param.GetError() == STORAGE_PARAM::SP_NODISK) {
    SetDiskFull(TRUE);
  }
  // A volume mounted now is repaired by the start-up step; one that appears
  // later is repaired before it is written.
  for (const QvString& root : m_storage_param.GetRoots()) {
    if (IsOnRecordingDisk(root.c_str())) m_readyRoots.insert(RootKey(root));
  }
  m_handOver.SetTap(&CRecordFileManager::HandOverSeen, this);
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
    m_folderFault[ch].store(FALSE);
    m_IsStarted[ch].store(FALSE);
    m_start_time[ch] = 0;
    m_start_time_ms[ch] = 0;
    m_bRecordAudio[ch] = TRUE;
    m_TempChannelFileMgr[ch].SetChannelIndex(static_cast<DWORD>(ch));
    m_TempChannelFileMgr[ch].SetOwner(this);
    m_RecordFile[ch].channel_index = static_cast<DWORD>(ch);
    ResetRecordAttribs(m_RecordFile[ch], kSCHEDULE_OPERATION_NONE);
  }
}

// ---- Channel state ------------------------------------------------------------

void CRecordFileManager::ResetRecordAttribs(RecordFile& rec, ScheduleOperation op) {
  rec.fTotalTimeSpanDirty = rec.fTotalFileSizeDirty = FALSE;
  rec.fps = 0;
  rec.start_time = 0;
  rec.start_time_ms = 0;
  rec.prev_record_iframe_time_stamp = rec.current_iframe_time_stamp = 0;
  rec.current_file_pointer = 0;
  rec.current_time_stamp = 0;
  rec.out_filename.clear();
  rec.out_filepath_1.clear();
  rec.out_filepath_2.clear();
  rec.out_fullpath.clear();
  rec.fForceWriteOutIBlockBuffer = FALSE;
  rec.fStopRecordAfterOneIBlock = FALSE;
  rec.fRecordOnEvent = FALSE;
  rec.IBlock.clear();
  rec.video_frame_captured = rec.audio_frame_captured = 0;
  // Status readers load it without the channel lock.
  __atomic_store_n(&rec.eCurrOperation, op, __ATOMIC_RELAXED);
}

void CRecordFileManager::WriteLogLine(RecordFile& rec, time_t t, ScheduleOperation op, const QvString& root) {
  LogLine(RecordTime::FromTimeT(t, 0), static_cast<int>(rec.channel_index), op, root);
}

void CRecordFileManager::ReleaseDay(RecordFile& rec) {
  if (!rec.file.Path().empty()) ReleaseFileOpen(rec.file.Path());
  if (rec.dayInUse.empty()) return;
  ReleaseDayInUse(rec.dayInUse);
  rec.dayInUse.clear();
}

void CRecordFileManager::FailFile(RecordFile& rec) {
  rec.file.Abandon();
  // What reached the disk (a failed write has already cut and closed the
  // file) is an orphan for the next disk tick.
  if (!rec.dayInUse.empty()) QueueDayRepair(rec.dayInUse);
  ReleaseDay(rec);
  rec.IFrameArray.clear();
  // The channel keeps its operation and its event recording; it waits for
  // its next I-frame.
  const BOOL onEvent = rec.fRecordOnEvent;
  ResetRecordAttribs(rec, rec.eCurrOperation);
  rec.fRecordOnEvent = onEvent;
}

void CRecordFileManager::FlushCapFile(RecordFile& rec, BOOL force, time_t end, WORD endMs) {
  if (!force && !rec.fTotalTimeSpanDirty && !rec.fTotalFileSizeDirty) return;
  if (!rec.file.IsOpen()) return;
  const int ch = static_cast<int>(rec.channel_index);
  const DWORD cameraId = RecordCameraID(g_CameraID.Get(ch).c_str());
  const BOOL closed = rec.file.Close(kRecordStatusLive, cameraId, rec.IFrameArray);
  rec.IFrameArray.clear();
  const QvString day = rec.file_path + rec.out_filepath_1.c_str();
  rec.fTotalTimeSpanDirty = rec.fTotalFileSizeDirty = FALSE;
  // A file whose tail failed keeps no day index line: the next disk tick
  // completes it as an orphan once the volume takes the tail. So does one
  // whose disk went as it closed: its folder would be made afresh on the
  // system disk, under the empty mount point.
  if (!closed || !IsOnRecordingDisk(rec.file_path.c_str())) {
    ReleaseDay(rec);
    QueueDayRepair(day);
    return;
  }
  RcdEntry e;
  e.channel = ch;
  e.start = RecordTime::FromTimeT(rec.start_time, rec.start_time_ms);
  e.end = RecordTime::FromTimeT(end, endMs);
  // A clock set back, or ahead by more than the file lasted, says nothing
  // of when the file ended: its video time does.
  const long long wallMs = (static_cast<long long>(end) - rec.start_time) * 1000 + endMs - rec.start_time_ms;
  const long long monoMs = static_cast<long long>(QvClock().MonotonicMs() - rec.start_mono);
  const RecordTime lastPicture = AddMilliseconds(e.start, rec.current_time_stamp);
  if (wallMs < monoMs - 1000 || wallMs - monoMs > monoMs) e.end = lastPicture;
  // Nor does an end before the last picture (the wall clock slewed, header
  // times that ran ahead of it): a range that ends there would lose it.
  if (e.end < lastPicture) e.end = lastPicture;
  e.hour = e.start.hour;
  e.fileName = rec.out_filename.c_str();
  MakeStoreDir(day.c_str());
  RetryPendingStoreLines();
  AppendStoreLineOrKeep(DayIndexPath(day, ch).c_str(), FormatRcdLine(e));
  // Open until named: an orphan scan running meanwhile finds the file either
  // open or in the index, never bare.
  ReleaseDay(rec);
}

// ---- Start and stop -------------------------------------------------------------

BOOL CRecordFileManager::Start(int channel_index, ScheduleOperation op, BOOL bResetAttrib) {
  if (!IsCameraChannel(channel_index)) return FALSE;
  // The scheduler's every pass starts each channel it records: a started
  // one must not wait for the lock, which its writer holds for as long as
  // the disk holds a write.
  if (m_IsStarted[channel_index].load()) return TRUE;
  CQvAutoLock lock(&m_ChannelCS[channel_index]);
  RecordFile& rec = m_RecordFile[channel_index];
  if (m_IsStarted[channel_index].load()) return TRUE;
  if (bResetAttrib) {
    ResetRecordAttribs(rec, op);
    __atomic_store_n(&m_bRecordAudio[channel_index], TRUE, __ATOMIC_RELAXED);
    rec.fRecordOnEvent = op == kSCHEDULE_OPERATION_RECORD_ON_EVENT ? TRUE : FALSE;
  }
  m_IsStarted[channel_index].store(TRUE);
  time_t now;
  WORD ms;
  StoreWallNow(now, ms);
  m_start_time[channel_index] = now;
  m_start_time_ms[channel_index] = ms;
  QvString root;
  if (CurrentRoot(root)) {
    rec.file_path = RootWithSlash(root.c_str());
    WriteLogLine(rec, now, op, rec.file_path);
    // The start stands under the root of now: a move the disk tick
    // announced before it needs no pair of its own.
    rec.bLocationChanged = FALSE;
  }
  return TRUE;
}

void CRecordFileManager::StartAll() {
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) Start(ch, kSCHEDULE_OPERATION_RECORD_ONLY, FALSE);
}

BOOL CRecordFileManager::Stop(int channel_index) {
  if (!IsCameraChannel(channel_index)) return FALSE;
  // The scheduler's every pass stops each channel it does not record: one
  // not started has nothing to keep and must not wait for the writer, which
  // the disk may hold on another channel's file.
  if (!m_IsStarted[channel_index].load()) return TRUE;
  // A clean stop keeps everything the camera sent before it.
  m_handOver.Drain(static_cast<DWORD>(channel_index));
  CQvAutoLock lock(&m_ChannelCS[channel_index]);
  if (!m_IsStarted[channel_index].load()) return TRUE;
  RecordFile& rec = m_RecordFile[channel_index];
  m_IsStarted[channel_index].store(FALSE);
  time_t now;
  WORD ms;
  StoreWallNow(now, ms);
  FlushCapFile(rec, FALSE, now, ms);
  if (rec.file.IsOpen()) FailFile(rec);  // opened but never written
  ResetRecordAttribs(rec, kSCHEDULE_OPERATION_NONE);
  // Pre-alarm video of a stopped channel belongs to no later event.
  if (!m_TempChannelFileMgr[channel_index].IsEmpty()) m_TempChannelFileMgr[channel_index].ResetTempFile();
  WriteLogLine(rec, now, kSCHEDULE_OPERATION_NONE, rec.file_path);
  return TRUE;
}

void CRecordFileManager::StopAll() {
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) Stop(ch);
  // A volume still waiting for its repair gets it now, with the lines held
  // for it: after the shut-down no disk tick would write them.
  RepairLateRoots();
}

BOOL CRecordFileManager::IsStarted(int channel_index) {
  return IsCameraChannel(channel_index) && m_IsStarted[channel_index].load() ? TRUE : FALSE;
}

ScheduleOperation CRecordFileManager::GetCurrOperation(DWORD channel_index) {
  if (channel_index >= static_cast<DWORD>(MAX_NUM_OF_IPCAM)) return kSCHEDULE_OPERATION_UNDEFINED;
  // One aligned word, read without the lock as the status writers need.
  return __atomic_load_n(&m_RecordFile[channel_index].eCurrOperation, __ATOMIC_RELAXED);
}

BOOL CRecordFileManager::ConnectLost(DWORD channel_index) {
  if (channel_index >= static_cast<DWORD>(MAX_NUM_OF_IPCAM)) return FALSE;
  g_RecordingStatus[channel_index].store(kRECORDING_STATUS_NONE);
  DaemonTrace("record store: connection lost on channel %u", channel_index);
  m_handOver.Drain(channel_index);
  CQvAutoLock lock(&m_ChannelCS[channel_index]);
  RecordFile& rec = m_RecordFile[channel_index];
  if (rec.fTotalTimeSpanDirty || rec.fTotalFileSizeDirty) {
    time_t now;
    WORD ms;
    StoreWallNow(now, ms);
    FlushCapFile(rec, FALSE, now, ms);
    ResetRecordAttribs(rec, rec.eCurrOperation);
    if (rec.eCurrOperation == kSCHEDULE_OPERATION_RECORD_ON_EVENT) {
      rec.fRecordOnEvent = TRUE;
      rec.fEventOccured = rec.fEventDisappeared = FALSE;
      rec.dwEventDisappearedTime = 0;
    }
  }
  return TRUE;
}

// ---- Frame path -------------------------------------------------------------------

void CRecordFileManager::SetFileHeader(DWORD channel_index, BYTE* pFileHeader, int headerLen) {
  if (channel_index >= static_cast<DWORD>(MAX_NUM_OF_IPCAM) || pFileHeader == nullptr || headerLen <= 0) return;
  CQvAutoLock lock(&m_ChannelCS[channel_index]);
  RecordFile& rec = m_RecordFile[channel_index];
  // Any other stream kind needs a file of its own: a reader picks its parser
  // from the file's tag (H.264 under "QVM4" would not play).
  if (headerLen >= 4 && memcmp(pFileHeader, rec.aHeader, 4) != 0) rec.bForceChangeFile = TRUE;
  if (headerLen >= kRecordHeaderSize) {
    char name[64] = {0};
    g_CameraName.Get(static_cast<int>(channel_index), name);
    utf8Truncate(name, ZYLO_HEADER_NAME_MAX + 1);
    memset(pFileHeader + ZYLO_HEADER_NAME_OFFSET, 0, ZYLO_HEADER_MARK + 1 - ZYLO_HEADER_NAME_OFFSET);
    memcpy(pFileHeader + ZYLO_HEADER_NAME_OFFSET, name, strlen(name));
    pFileHeader[ZYLO_HEADER_MARK] = 'N';
  }
  // Readers expect 64 bytes before the first packet: a longer header keeps
  // its first 64, a shorter one is padded with zeros.
  memset(rec.aHeader, 0, sizeof(rec.aHeader));
  memcpy(rec.aHeader, pFileHeader, static_cast<size_t>(std::min(headerLen, kRecordHeaderSize)));
  rec.header_size = kRecordHeaderSize;
  ++rec.headerCount;
}

void CRecordFileManager::HandOverSeen(long channel, const BYTE* header, int headerLen, const BYTE* payload,
                                      int payloadLen, PacketType type, BOOL isAudio, void* context) {
  CRecordFileManager* self = static_cast<CRecordFileManager*>(context);
  if (PacketProbe probe = self->m_probe.load()) probe(channel, self->m_probeContext.load());
  if (PacketTap tap = self->m_tap.load()) {
    tap(channel, header, headerLen, payload, payloadLen, type, isAudio, self->m_tapContext.load());
  }
}

void CRecordFileManager::WriteHeader(DWORD channel, BYTE* header, int length) {
  SetFileHeader(channel, header, length);
}

void CRecordFileManager::WritePacket(long channel, BYTE* header, int headerLen, BYTE* payload, int payloadLen,
                                     PacketType type, BOOL, time_t time, WORD timeMs) {
  WritePacketAt(channel, header, headerLen, payload, payloadLen, type, time, timeMs);
}

BOOL CRecordFileManager::HandlePacket(long channel_index, BYTE* pHeader, int headerLen, BYTE* pBuffer, int bufferLen,
                                      PacketType packet_type, BOOL, DWORD) {
  time_t now;
  WORD nowMs;
  StoreWallNow(now, nowMs);
  return WritePacketAt(channel_index, pHeader, headerLen, pBuffer, bufferLen, packet_type, now, nowMs);
}

BOOL CRecordFileManager::WritePacketAt(long channel_index, BYTE* pHeader, int headerLen, BYTE* pBuffer, int bufferLen,
                                       PacketType packet_type, time_t now, WORD nowMs) {
  if (!IsCameraChannel(channel_index)) return FALSE;
  CQvAutoLock lock(&m_ChannelCS[channel_index]);
  if (!m_IsStarted[channel_index].load()) {
    g_RecordingStatus[channel_index].store(kRECORDING_STATUS_NONE);
    return FALSE;
  }
  if (pHeader == nullptr || headerLen < kPacketHeaderSize || bufferLen < 0 || (bufferLen > 0 && !pBuffer)) {
    QV_ASSERT_FAILF("packet header of %d bytes on channel %ld", headerLen, channel_index);
    return FALSE;
  }
  RecordFile& rec = m_RecordFile[channel_index];
  const int ch = static_cast<int>(channel_index);
  const DWORD delta = RecordReadDword(pHeader + 4);
  const bool iframe = IsIFramePacketType(packet_type);
  // A file may begin only where a key picture does: a camera that sends a
  // key picture as several slices types each of them I, and a cut taken at a
  // later one leaves a file whose first picture does not decode.
  const bool keyStart = iframe && !(memcmp(rec.aHeader, "H264", 4) == 0 &&
                                    H264FirstSliceStart(pBuffer, bufferLen) == H264SliceStart::kLaterSlice);
  const bool audio = !IsVideoPacketType(packet_type);
  const bool onEvent = rec.fRecordOnEvent == TRUE;
  g_RecordingStatus[channel_index].store(m_folderFault[channel_index].load(std::memory_order_relaxed)
                                             ? kRECORDING_STATUS_NONE
                                         : Waiting(rec) ? kRECORDING_STATUS_EVENT
                                                        : kRECORDING_STATUS_RECORDING);
  if (audio && !__atomic_load_n(&m_bRecordAudio[channel_index], __ATOMIC_RELAXED)) return TRUE;
  // Waiting keeps no file open: only a file begun and lost outside it (no
  // root, a failed write) makes the channel start over at an I-frame.
  const bool wasWaiting = Waiting(rec);
  if (onEvent) EventBookkeeping(ch, rec);
  if (rec.fps != 0 && !rec.file.IsOpen() && !wasWaiting) FailFile(rec);
  bool newFile = false;
  if (rec.fps == 0) {
    if (!keyStart) return TRUE;
    // What the pre-alarm store held from before belongs to no event of now.
    if (onEvent && !m_TempChannelFileMgr[ch].IsEmpty()) m_TempChannelFileMgr[ch].ResetTempFile();
    newFile = true;
    rec.bForceChangeFile = FALSE;
  } else if (keyStart) {
    if (Waiting(rec)) {
      // Every group of pictures goes to the pre-alarm store; a new block begins.
      m_TempChannelFileMgr[ch].WriteIBlock(&rec);
      rec.IBlock.clear();
      rec.video_frame_captured = rec.audio_frame_captured = 0;
      newFile = true;
      rec.bForceChangeFile = FALSE;
    } else if (rec.bLocationChanged) {
      newFile = true;
      rec.bForceChangeFile = FALSE;
    } else if (rec.bForceChangeFile) {
      newFile = true;
      rec.bForceChangeFile = FALSE;
    } else if (onEvent && rec.fEventDisappeared &&
               (GetMsCount() - rec.dwEventDisappearedTime > rec.postAlarmTime || rec.fStopRecordAfterOneIBlock)) {
      // The post-alarm time is over: the event's file ends here.
      newFile = true;
      rec.fEventOccured = FALSE;
      rec.fStopRecordAfterOneIBlock = FALSE;
      rec.IBlock.clear();
    } else {
      rec.current_iframe_time_stamp = rec.current_time_stamp + delta;
      newFile = rec.current_iframe_time_stamp - rec.prev_record_iframe_time_stamp > kFileSpanMs;
    }
  }
  if (newFile && !ProcessNewCapFile(rec, now, nowMs)) {
    if (Waiting(rec)) rec.fps = 0;
    return FALSE;
  }
  if (!audio) {
    rec.fTotalTimeSpanDirty = TRUE;
    if (!newFile) rec.current_time_stamp += delta;
    ++rec.video_frame_captured;
  } else {
    ++rec.audio_frame_captured;
  }
  const DWORD size = static_cast<DWORD>(headerLen) + static_cast<DWORD>(bufferLen);
  if (Waiting(rec)) {
    if (!ProcessWritePacketToBuffer(rec, pHeader, headerLen, pBuffer, bufferLen, newFile, iframe)) return FALSE;
    // Switched to continuous while waiting: the block, this packet included,
    // begins the file.
    if (rec.fForceWriteOutIBlockBuffer && !ProcessWriteIBlockBuffer(rec)) return FALSE;
    rec.current_file_pointer += size;
    rec.fTotalFileSizeDirty = TRUE;
    return TRUE;
  }
  if (onEvent) {
    if (!m_TempChannelFileMgr[ch].IsEmpty()) {
      const long long elapsed =
          (static_cast<long long>(now) - rec.start_time) * 1000 + static_cast<long long>(nowMs) - rec.start_time_ms;
      const long long pre = rec.preAlarmTime;
      m_TempChannelFileMgr[ch].WriteOutRecordFile(&rec, pre > elapsed ? static_cast<DWORD>(pre - elapsed) : 0);
    }
    if (!rec.IBlock.empty() && !ProcessWriteIBlockBuffer(rec)) return FALSE;
  }
  if (newFile && !rec.file.IsOpen() && !ProcessInsertCapFile(rec)) return FALSE;
  if (!ProcessWritePacket(rec, pHeader, headerLen, pBuffer, bufferLen, iframe)) return FALSE;
  rec.fTotalFileSizeDirty = TRUE;
  return TRUE;
}

BOOL CRecordFileManager::ProcessNewCapFile(RecordFile& rec, time_t now, WORD nowMs) {
  FlushCapFile(rec, FALSE, now, nowMs);
  if (rec.file.IsOpen()) rec.file.Abandon();  // begun but never written
  ReleaseDay(rec);
  rec.start_time = now;
  rec.start_time_ms = nowMs;
  rec.fps = 30;
  rec.prev_record_iframe_time_stamp = rec.current_iframe_time_stamp = 0;
  rec.current_file_pointer = static_cast<DWORD>(rec.header_size);
  rec.current_time_stamp = 0;
  rec.start_mono = QvClock().MonotonicMs();
  QvString root;
  if (!m_storage_param.GetCurrentRoot(root) || !IsOnRecordingDisk(root.c_str())) {
    // The disk went away since the last look (never write under its folder),
    // or it is back: either way the file starts under a root chosen anew,
    // with its record.log pair, and a returning volume is repaired first.
    if (!root.empty()) ForgetRoot(root);
    m_storage_param.UpdateLocation();
    if (!CurrentRoot(root)) return FALSE;
    rec.bLocationChanged = TRUE;
  } else {
    // The disk tick may have just found this volume and not yet repaired
    // it: whoever writes there first repairs it.
    EnsureRootReady(root);
  }
  root = RootWithSlash(root.c_str());
  const QvString oldRoot = rec.file_path;
  const bool moved = rec.bLocationChanged || oldRoot != root;
  if (moved && !oldRoot.empty()) WriteLogLine(rec, now, kSCHEDULE_OPERATION_NONE, oldRoot);
  rec.file_path = root;
  if (moved) WriteLogLine(rec, now, rec.eCurrOperation, root);
  rec.bLocationChanged = FALSE;
  return TRUE;
}

BOOL CRecordFileManager::OpenCapFile(RecordFile& rec) {
  const int ch = static_cast<int>(rec.channel_index);
  // The root was chosen when the block or file began; its disk may be gone.
  if (!IsOnRecordingDisk(rec.file_path.c_str())) {
    QV_ASSERT_FAILF("channel %d: %s is not on a recording disk", ch, rec.file_path.c_str());
    return FALSE;
  }
  bool created = false;
  for (int attempt = 0; attempt < kNameAttempts && !created; ++attempt) {
    const RecordTime t = RecordTime::FromTimeT(rec.start_time, rec.start_time_ms);
    rec.out_filepath_1 = DayFolderName(t);
    QvString hour;
    hour.Format("%02d", t.hour);
    rec.out_filepath_2 = rec.out_filepath_1 + "/" + ChannelFolderName(ch).c_str() + "/" + hour.c_str();
    rec.out_filename = RecordFileName(ch, t);
    rec.out_fullpath = rec.out_filepath_2 + "/" + rec.out_filename.c_str();
    const bool folders =
        MakeStoreDir((rec.file_path + rec.out_filepath_1.c_str()).c_str()) &&
        MakeStoreDir((rec.file_path + rec.out_filepath_1.c_str() + "/" + ChannelFolderName(ch).c_str()).c_str()) &&
        MakeStoreDir((rec.file_path + rec.out_filepath_2.c_str()).c_str());
    if (!folders) {
      // Nothing can be recorded here: the channel says so and the disk is
      // reported abnormal until a folder can be made again.
      if (!m_folderFault[ch].exchange(TRUE)) {
        StoreNotice("Record store: channel %d cannot record, folder %s%s cannot be made", ch + 1, rec.file_path.c_str(),
                    rec.out_filepath_2.c_str());
      }
      g_RecordingStatus[ch].store(kRECORDING_STATUS_NONE);
      return FALSE;
    }
    // Open before it exists: an orphan scan running meanwhile (a late
    // volume's) must not take the new file for one.
    const std::string path = (rec.file_path + rec.out_fullpath.c_str()).c_str();
    MarkFileOpen(path);
    if (rec.file.Create(path.c_str())) {
      created = true;
      m_folderFault[ch].store(FALSE);
      rec.dayInUse = rec.file_path + rec.out_filepath_1.c_str();
      MarkDayInUse(rec.dayInUse);
      continue;
    }
    const int createErrno = errno;
    ReleaseFileOpen(path);
    errno = createErrno;
    if (errno == EEXIST) {
      // A clock stepped back (or a repeated hour) never overwrites a file:
      // the name moves to the next free millisecond.
      if (++rec.start_time_ms == 1000) {
        rec.start_time_ms = 0;
        ++rec.start_time;
      }
    } else {
      break;
    }
  }
  if (!created) {
    QV_ASSERT_FAILF("record file not created: %s%s (errno %d)", rec.file_path.c_str(), rec.out_fullpath.c_str(), errno);
    return FALSE;
  }
  return TRUE;
}

BOOL CRecordFileManager::ProcessInsertCapFile(RecordFile& rec) {
  rec.fTotalTimeSpanDirty = rec.fTotalFileSizeDirty = FALSE;
  rec.prev_record_iframe_time_stamp = rec.current_iframe_time_stamp;
  rec.IFrameArray.clear();
  if (!OpenCapFile(rec)) {
    FailFile(rec);
    return FALSE;
  }
  if (!rec.file.Write(rec.aHeader, static_cast<size_t>(rec.header_size))) {
    FailFile(rec);
    return FALSE;
  }
  rec.file.EndPacket();
  return TRUE;
}

void CRecordFileManager::StoredPacketHeader(RecordFile& rec, const BYTE* pHeader, DWORD stored, bool iframe,
                                            BYTE* head) {
  memcpy(head, pHeader, kPacketHeaderSize);
  // Readers walk packets by packet_size, so it must count the bytes stored;
  // "VIVO" streams keep their own size field and are walked by their header.
  if (RecordReadDword(head + 8) != stored && memcmp(rec.aHeader, "VIVO", 4) != 0) {
    if (rec.current_file_pointer == static_cast<DWORD>(rec.header_size) || iframe) {
      QV_ASSERT_FAILF("channel %u packet_size %u, %u bytes stored", rec.channel_index, RecordReadDword(head + 8),
                      stored);
    }
    RecordPutDword(head + 8, stored);
  }
}

BOOL CRecordFileManager::ProcessWritePacket(RecordFile& rec, BYTE* pHeader, int headerLen, BYTE* pBuffer, int bufferLen,
                                            bool iframe) {
  if (!rec.file.IsOpen()) {
    FailFile(rec);
    return FALSE;
  }
  if (iframe) rec.IFrameArray.push_back(IFrameInfo{rec.current_file_pointer, rec.current_time_stamp});
  const DWORD stored = static_cast<DWORD>(headerLen - kPacketHeaderSize) + static_cast<DWORD>(bufferLen);
  BYTE head[kPacketHeaderSize];
  StoredPacketHeader(rec, pHeader, stored, iframe, head);
  const bool ok = rec.file.Write(head, sizeof(head)) &&
                  rec.file.Write(pHeader + kPacketHeaderSize, static_cast<size_t>(headerLen - kPacketHeaderSize)) &&
                  rec.file.Write(pBuffer, static_cast<size_t>(bufferLen));
  if (!ok) {
    QV_ASSERT_FAILF("record file write failed: %s (errno %d)", rec.out_fullpath.c_str(), errno);
    FailFile(rec);
    return FALSE;
  }
  rec.file.EndPacket();
  rec.current_file_pointer += stored + kPacketHeaderSize;
  return TRUE;
}

// ---- Day change and locations -----------------------------------------------------

void CRecordFileManager::HandleChangeDate(time_t curr_time, WORD curr_time_ms) {
  NotifyQvLogDChangeFolder();
  const long today = RecordTime::FromTimeT(curr_time, 0).DayNumber();
  if (today != m_currentDate) {
    m_currentDate = today;
    DaemonTrace("record store: day change to %ld", today);
    MoveSystemLogDB();
  }
  const uint64_t mono = QvClock().MonotonicMs();
  const bool first = m_lastDateWall == 0;
  const long long step = first ? 0 : StepMs(m_lastDateWall, m_lastDateMono, curr_time, mono);
  const time_t lastGood = m_lastDateWall;
  m_lastDateWall = curr_time;
  m_lastDateMono = mono;
  const bool stepped = step > kClockStepMs || step < -kClockStepMs;
  if (stepped) StoreNotice("Record store: the clock was set by %lld s", step / 1000);
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
    if (stepped && m_stepLastGood[ch] == 0) m_stepLastGood[ch] = lastGood;
    if (!m_ChannelCS[ch].LockWithin(kDateLockWaitMs)) continue;
    if (m_stepLastGood[ch] != 0) StepOfChannel(ch, m_stepLastGood[ch], curr_time, curr_time_ms);
    else ChangeDayOfChannel(ch, curr_time, curr_time_ms);
    m_stepLastGood[ch] = 0;
    m_ChannelCS[ch].Unlock();
  }
}

void CRecordFileManager::StepOfChannel(int ch, time_t lastGood, time_t curr_time, WORD curr_time_ms) {
  if (!m_IsStarted[ch].load()) return;
  RecordFile& rec = m_RecordFile[ch];
  // The stop goes at the last time known good (not before the channel's own
  // start line), the start at the new time, each in its own day's folder.
  const time_t stop = std::max(lastGood, m_start_time[ch]);
  WriteLogLine(rec, stop, kSCHEDULE_OPERATION_NONE, rec.file_path);
  WriteLogLine(rec, curr_time, rec.eCurrOperation, rec.file_path);
  m_start_time[ch] = curr_time;
  m_start_time_ms[ch] = curr_time_ms;
  rec.bForceChangeFile = TRUE;
}

void CRecordFileManager::ChangeDayOfChannel(int ch, time_t curr_time, WORD curr_time_ms) {
  if (!m_IsStarted[ch].load()) return;
  RecordFile& rec = m_RecordFile[ch];
  RecordTime last = RecordTime::FromTimeT(m_start_time[ch], 0);
  RecordTime now = RecordTime::FromTimeT(curr_time, 0);
  if (last.DayNumber() == now.DayNumber()) return;
  last.hour = 23, last.minute = 59, last.second = 59;
  now.hour = now.minute = now.second = 0;
  if (!rec.file_path.empty()) {
    LogLine(last, ch, kSCHEDULE_OPERATION_NONE, rec.file_path);
    LogLine(now, ch, rec.eCurrOperation, rec.file_path);
  }
  m_start_time[ch] = curr_time;
  m_start_time_ms[ch] = curr_time_ms;
  rec.bForceChangeFile = TRUE;
}

void CRecordFileManager::NotifyLocationChanged() {
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
    CQvAutoLock lock(&m_ChannelCS[ch]);
    m_RecordFile[ch].bLocationChanged = TRUE;
  }
  NotifyQvLogDChangeFolder();
}

BOOL CRecordFileManager::GetCurrentRecordingFolder(QvString& folder) {
  QvString root;
  if (!m_storage_param.GetCurrentRoot(root)) return FALSE;
  folder = root;
  return TRUE;
}

QvString CRecordFileManager::TodayFolder(BOOL create) {
  QvString root;
  if (!GetCurrentRecordingFolder(root)) return QvString();
  const QvString folder =
      RootWithSlash(root.c_str()) + DayFolderName(RecordTime::FromTimeT(QvWallSeconds(), 0)).c_str();
  if (create) MakeStoreDir(folder.c_str());
  return folder;
}

// ---- Observation ---------------------------------------------------------------------

std::vector<BYTE> CRecordFileManager::GetFileHeader(DWORD channel_index) {
  if (channel_index >= static_cast<DWORD>(MAX_NUM_OF_IPCAM)) return {};
  m_handOver.Drain(channel_index);
  CQvAutoLock lock(&m_ChannelCS[channel_index]);
  const RecordFile& rec = m_RecordFile[channel_index];
  return std::vector<BYTE>(rec.aHeader, rec.aHeader + rec.header_size);
}

int CRecordFileManager::GetHeaderCount(DWORD channel_index) {
  if (channel_index >= static_cast<DWORD>(MAX_NUM_OF_IPCAM)) return 0;
  m_handOver.Drain(channel_index);
  CQvAutoLock lock(&m_ChannelCS[channel_index]);
  return m_RecordFile[channel_index].headerCount;
}

void CRecordFileManager::SetPacketProbe(PacketProbe probe, void* context) {
  m_probeContext.store(context);
  m_probe.store(probe);
}

void CRecordFileManager::SetPacketTap(PacketTap tap, void* context) {
  m_tapContext.store(context);
  m_tap.store(tap);
}

BOOL CRecordFileManager::IsChannelLocked(DWORD channel_index) { return m_handOver.HandingOver(channel_index); }
