// Recording on events: the event check, the in-memory block and its
// write-out, and the switch of a channel's operation by schedule slices.
#include <cstring>

#include "base/Globals.h"
#include "base/QvAssert.h"
#include "base/QvClock.h"
#include "base/utils_text.h"
#include "core/CameraControl.h"
#include "core/IPCamStatus.h"
#include "record/RecordFileManager.h"
#include "record/RecordingHelper.h"

BOOL CRecordFileManager::CheckEventHappen(DWORD channel_index) {
  if (channel_index >= static_cast<DWORD>(MAX_NUM_OF_IPCAM)) return FALSE;
  ICameraControl* monitor = CameraControl();
  for (const EventRecordItem& item : m_vEventRecordItems[channel_index]) {
    const bool pinOk = item.diPin >= 0 && item.diPin < 32;
    const DWORD bit = pinOk ? (1u << item.diPin) : 0;
    if (item.category == Category_Digital_Input) {
      // A box no longer in the table is inactive: its slot now belongs to
      // another box or to nobody.
      int slot = -1;
      for (int i = 0; i < NUM_OF_IOBOX; ++i) {
        if (g_statInfo.g_IOBOXDeviceID[i].load() == static_cast<DWORD>(item.deviceID)) {
          slot = MAX_NUM_OF_IPCAM + i;
          break;
        }
      }
      if (slot < 0 || !pinOk) continue;
      if (g_statInfo.g_dwDIAlert[slot].load() & g_InputPinEnable[slot].load() & bit) return TRUE;
      continue;
    }
    const int cam = static_cast<int>(item.category) - 1;
    if (!IsCameraChannel(cam)) continue;
    if (item.type == EVENT_ONEDGE_MOTION) {
      if (monitor && monitor->GetMotionValue(cam)) return TRUE;
    } else if (item.type == Digital_Input && pinOk) {
      if (monitor && (monitor->GetDIStatus(cam) & g_InputPinEnable[cam].load() & bit)) return TRUE;
    }
  }
  return FALSE;
}

void CRecordFileManager::EventBookkeeping(int ch, RecordFile& rec) {
  if (CheckEventHappen(static_cast<DWORD>(ch))) {
    rec.fEventOccured = TRUE;
    rec.fEventDisappeared = FALSE;
    rec.dwEventDisappearedTime = 0;
    rec.fStopRecordAfterOneIBlock = FALSE;
  } else if (rec.fEventOccured && !rec.fEventDisappeared) {
    rec.fEventDisappeared = TRUE;
    rec.dwEventDisappearedTime = GetMsCount();
  }
}

bool CRecordFileManager::ProcessWritePacketToBuffer(RecordFile& rec, BYTE* pHeader, int headerLen, BYTE* pBuffer,
                                                    int bufferLen, bool newFile, bool iframe) {
  if (newFile) {
    rec.IBlock.clear();
    if (rec.IBlock.capacity() < 65536) rec.IBlock.reserve(65536);
    rec.IBlock.insert(rec.IBlock.end(), rec.aHeader, rec.aHeader + rec.header_size);
    rec.IFrameArray.assign(1, IFrameInfo{rec.current_file_pointer, rec.current_time_stamp});
  }
  if (rec.IBlock.empty()) return true;
  const DWORD stored = static_cast<DWORD>(headerLen - kPacketHeaderSize) + static_cast<DWORD>(bufferLen);
  if (rec.IBlock.size() + kPacketHeaderSize + stored > kMaxBlockBytes) {
    // A group of pictures this long cannot be kept: drop it and wait for the
    // next I-frame.
    QV_ASSERT_FAILF("channel %u: group of pictures over %zu bytes dropped", rec.channel_index, kMaxBlockBytes);
    rec.IBlock.clear();
    rec.fps = 0;
    return false;
  }
  BYTE head[kPacketHeaderSize];
  StoredPacketHeader(rec, pHeader, stored, iframe, head);
  rec.IBlock.insert(rec.IBlock.end(), head, head + kPacketHeaderSize);
  rec.IBlock.insert(rec.IBlock.end(), pHeader + kPacketHeaderSize, pHeader + headerLen);
  if (bufferLen > 0) rec.IBlock.insert(rec.IBlock.end(), pBuffer, pBuffer + bufferLen);
  return true;
}

BOOL CRecordFileManager::ProcessWriteIBlockBuffer(RecordFile& rec) {
  if (!rec.IBlock.empty()) {
    // The block is what the file begins with: its I-frame index stays.
    if (!OpenCapFile(rec) || !rec.file.Write(rec.IBlock.data(), rec.IBlock.size())) {
      FailFile(rec);
      return FALSE;
    }
    rec.file.EndPacket();
    rec.IBlock.clear();
    rec.fTotalTimeSpanDirty = rec.fTotalFileSizeDirty = TRUE;
  }
  if (rec.fForceWriteOutIBlockBuffer) {
    rec.fForceWriteOutIBlockBuffer = FALSE;
    rec.fRecordOnEvent = rec.fEventOccured = rec.fEventDisappeared = FALSE;
  }
  return TRUE;
}

BOOL CRecordFileManager::IsRecordEventItemEqual(DWORD channel_index, SchedSlice* pSlice) {
  if (channel_index >= static_cast<DWORD>(MAX_NUM_OF_IPCAM) || pSlice == nullptr) return FALSE;
  return m_vEventRecordItems[channel_index] == pSlice->vEventRecordItems ? TRUE : FALSE;
}

BOOL CRecordFileManager::SwitchOperation(DWORD channel_index, SchedSlice* pSlice) {
  if (channel_index >= static_cast<DWORD>(MAX_NUM_OF_IPCAM) || pSlice == nullptr) return FALSE;
  const DWORD pre = pSlice->dwPreAlarmTime * 1000;
  const DWORD post = pSlice->dwPostAlarmTime * 1000;
  const ScheduleOperation next = pSlice->operation;
  RecordFile& rec = m_RecordFile[channel_index];
  const ScheduleOperation current = GetCurrOperation(channel_index);
  const BOOL audio = __atomic_load_n(&m_bRecordAudio[channel_index], __ATOMIC_RELAXED);
  if ((audio == pSlice->dwAudio && current == kSCHEDULE_OPERATION_RECORD_ONLY &&
       next == kSCHEDULE_OPERATION_RECORD_ONLY) ||
      (current == kSCHEDULE_OPERATION_NONE && next == kSCHEDULE_OPERATION_NONE)) {
    return TRUE;
  }
  {
    // The pass of the schedule that changes nothing: the writer may be held
    // by the disk, and this turn also watches the cameras.
    CQvAutoLock lock(&m_csApplied);
    const AppliedSlice& applied = m_applied[channel_index];
    if (applied.valid && current == next && audio == pSlice->dwAudio && applied.pre == pre && applied.post == post &&
        applied.items == pSlice->vEventRecordItems) {
      return TRUE;
    }
  }
  // What the receiver handed over before the switch is stored under the
  // operation of then.
  m_handOver.Drain(channel_index);
  CQvAutoLock lock(&m_ChannelCS[channel_index]);
  rec.preAlarmTime = pre;
  rec.postAlarmTime = post;
  __atomic_store_n(&m_bRecordAudio[channel_index], pSlice->dwAudio, __ATOMIC_RELAXED);
  if (!IsRecordEventItemEqual(channel_index, pSlice)) m_vEventRecordItems[channel_index] = pSlice->vEventRecordItems;
  {
    CQvAutoLock applied(&m_csApplied);
    m_applied[channel_index] = AppliedSlice{true, pre, post, pSlice->vEventRecordItems};
  }
  if (rec.eCurrOperation == next) return TRUE;
  time_t now;
  WORD ms;
  {
    const int64_t ns = QvClock().WallNs();
    now = static_cast<time_t>(ns / 1000000000LL);
    ms = static_cast<WORD>((ns / 1000000LL) % 1000);
  }
  // A switch at midnight, before the timer's day change: the old day gets
  // its stop line first, so no day's log shows two starts in a row.
  ChangeDayOfChannel(static_cast<int>(channel_index), now, ms);
  const ScheduleOperation cur = rec.eCurrOperation;
  // The pair goes where the channel's run has its start line: a run not
  // yet on a volume (one that appeared late and is still to be repaired)
  // writes its start at its first file, with the operation of then.
  const QvString root = rec.file_path;
  const bool haveRoot = !root.empty();
  if (cur == kSCHEDULE_OPERATION_NONE && next == kSCHEDULE_OPERATION_RECORD_ONLY) {
    ResetRecordAttribs(rec, kSCHEDULE_OPERATION_NONE);
  } else if (cur == kSCHEDULE_OPERATION_NONE && next == kSCHEDULE_OPERATION_RECORD_ON_EVENT) {
    ResetRecordAttribs(rec, kSCHEDULE_OPERATION_NONE);
    rec.fRecordOnEvent = TRUE;
    rec.fStopRecordAfterOneIBlock = FALSE;
  } else if ((cur == kSCHEDULE_OPERATION_RECORD_ONLY || cur == kSCHEDULE_OPERATION_RECORD_ON_EVENT) &&
             next == kSCHEDULE_OPERATION_NONE) {
    FlushCapFile(rec, TRUE, now, ms);
  } else if (cur == kSCHEDULE_OPERATION_RECORD_ONLY && next == kSCHEDULE_OPERATION_RECORD_ON_EVENT) {
    rec.fRecordOnEvent = TRUE;
    if (!rec.fEventOccured) {
      // The continuous file ends at the next I-frame; then the channel waits.
      rec.fEventOccured = rec.fEventDisappeared = TRUE;
      rec.dwEventDisappearedTime = GetMsCount();
      rec.fStopRecordAfterOneIBlock = TRUE;
    }
    rec.fForceWriteOutIBlockBuffer = FALSE;
    if (haveRoot) {
      const RecordTime t = RecordTime::FromTimeT(now, 0);
      LogLine(t, static_cast<int>(channel_index), kSCHEDULE_OPERATION_NONE, root);
      LogLine(t, static_cast<int>(channel_index), next, root);
    }
  } else if (cur == kSCHEDULE_OPERATION_RECORD_ON_EVENT && next == kSCHEDULE_OPERATION_RECORD_ONLY) {
    if (rec.fEventOccured) rec.fRecordOnEvent = FALSE;  // the open file goes on as continuous
    else rec.fForceWriteOutIBlockBuffer = TRUE;
    if (haveRoot) {
      const RecordTime t = RecordTime::FromTimeT(now, 0);
      LogLine(t, static_cast<int>(channel_index), kSCHEDULE_OPERATION_NONE, root);
      LogLine(t, static_cast<int>(channel_index), next, root);
    }
  } else {
    return FALSE;
  }
  __atomic_store_n(&rec.eCurrOperation, next, __ATOMIC_RELAXED);
  return TRUE;
}
