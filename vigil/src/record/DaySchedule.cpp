#include "record/DaySchedule.h"

#include <algorithm>

#include "base/QvAssert.h"
#include "core/IPCamConstLite.h"

namespace {

CDateTime TimeOfDay(int h, int m, int s) {
  CDateTime t;
  t.SetTime(h, m, s);
  return t;
}

}  // namespace

const CDateTime DaySchedule::sm_Min = TimeOfDay(0, 0, 0);
const CDateTime DaySchedule::sm_Max = TimeOfDay(23, 59, 59);

bool EventRecordItem::operator==(const EventRecordItem& o) const {
  if (category != o.category || type != o.type) return false;
  return type != Digital_Input || (diPin == o.diPin && deviceID == o.deviceID);
}

void SchedSlice::Reset() {
  timeBegin.SetStatus(CDateTime::invalid);
  timeEnd.SetStatus(CDateTime::invalid);
  operation = kSCHEDULE_OPERATION_NONE;
  dwPreAlarmTime = 5;
  dwPostAlarmTime = 5;
  dwAudio = FALSE;
  vEventRecordItems.clear();
}

BOOL SchedSlice::GetMDIOUsed(BOOL* mdUsed, int* inputUsed) const {
  if (mdUsed == nullptr || inputUsed == nullptr) return FALSE;
  for (const EventRecordItem& item : vEventRecordItems) {
    const int cam = static_cast<int>(item.category) - 1;
    if (!IsCameraChannel(cam)) continue;
    if (item.type == EVENT_ONEDGE_MOTION) mdUsed[cam] = TRUE;
    else if (item.type == Digital_Input && item.diPin >= 0 && item.diPin <= 31) inputUsed[cam] |= 1 << item.diPin;
  }
  return TRUE;
}

DaySchedule::DaySchedule() : m_type(kDaySched_None), m_slice_count(0), m_slice_size(0), m_slice(nullptr) {}

DaySchedule::~DaySchedule() { Destroy(); }

bool DaySchedule::InDay(const CDateTime& t) {
  return t.GetStatus() == CDateTime::valid &&
         static_cast<LARGE_INTEGER>(t).QuadPart >= static_cast<LARGE_INTEGER>(sm_Min).QuadPart &&
         static_cast<LARGE_INTEGER>(t).QuadPart <= static_cast<LARGE_INTEGER>(sm_Max).QuadPart;
}

BOOL DaySchedule::Create(DaySchedType type, int slice_size, CDateTime* custom_date) {
  CQvAutoLock lock(&m_cs);
  delete[] m_slice;
  m_slice = slice_size > 0 ? new SchedSlice[static_cast<size_t>(slice_size)] : nullptr;
  for (int i = 0; m_slice && i < slice_size; ++i) m_slice[i].Reset();
  m_type = type;
  m_slice_count = 0;
  m_slice_size = m_slice ? slice_size : 0;
  if (type == kDaySched_Custom && custom_date) m_custom_date = *custom_date;
  return m_slice ? TRUE : FALSE;
}

void DaySchedule::Destroy() {
  CQvAutoLock lock(&m_cs);
  delete[] m_slice;
  m_slice = nullptr;
  m_type = kDaySched_None;
  m_slice_count = 0;
  m_slice_size = 0;
}

BOOL DaySchedule::Reserve(int n) {
  if (m_slice_size >= n) return TRUE;
  int size = m_slice_size;
  while (size < n) size = size == 0 ? 8 : size * 2;
  SchedSlice* grown = new SchedSlice[static_cast<size_t>(size)];
  for (int i = 0; i < size; ++i) {
    if (i < m_slice_size) grown[i] = m_slice[i];
    else grown[i].Reset();
  }
  delete[] m_slice;
  m_slice = grown;
  m_slice_size = size;
  return TRUE;
}

BOOL DaySchedule::Expand() {
  if (m_slice_count != m_slice_size) {
    QV_ASSERT_FAIL();
    return FALSE;
  }
  return Reserve(m_slice_size == 0 ? 8 : m_slice_size * 2);
}

void DaySchedule::Validate() {
  if (m_slice_count == 0) return;
  int keep = m_slice_count;
  for (int i = 0; i < m_slice_count; ++i) {
    const SchedSlice& s = m_slice[i];
    bool bad = !InDay(s.timeBegin) || !InDay(s.timeEnd) || !(s.timeBegin < s.timeEnd);
    if (!bad && i > 0) bad = s.timeBegin < m_slice[i - 1].timeEnd;
    if (bad) {
      keep = i;
      if (i > 0) QV_ASSERT_FAILF("schedule slices from %d dropped", i);
      break;
    }
  }
  for (int i = keep; i < m_slice_count; ++i) m_slice[i].Reset();
  m_slice_count = keep;
}

BOOL DaySchedule::Insert(const CDateTime& timeBegin, const CDateTime& timeEnd, ScheduleOperation op) {
  CQvAutoLock lock(&m_cs);
  if (!InDay(timeBegin) || !InDay(timeEnd)) return FALSE;
  if (m_slice_count == m_slice_size && !Expand()) return FALSE;
  int at = 0;
  while (at < m_slice_count && m_slice[at].timeBegin < timeBegin) ++at;
  for (int i = m_slice_count; i > at; --i) m_slice[i] = m_slice[i - 1];
  // The slot keeps its alarm times, audio and items: those of the slice that
  // stood there (or of the free slot).
  m_slice[at].timeBegin = timeBegin;
  m_slice[at].timeEnd = timeEnd;
  m_slice[at].operation = op;
  ++m_slice_count;
  Validate();
  return TRUE;
}

BOOL DaySchedule::Insert(const CDateTime& timeBegin, const CDateTimeSpan& span, ScheduleOperation op) {
  return Insert(timeBegin, timeBegin + span, op);
}

int DaySchedule::FindBegin(const CDateTime& timeBegin) const {
  if (!InDay(timeBegin)) return -1;
  for (int i = 0; i < m_slice_count; ++i) {
    if (m_slice[i].timeBegin == timeBegin) return i;
  }
  return -1;
}

BOOL DaySchedule::Replace(const CDateTime& timeBegin, const CDateTime& new_timeEnd) {
  CQvAutoLock lock(&m_cs);
  const int i = FindBegin(timeBegin);
  if (i < 0) return FALSE;
  m_slice[i].timeEnd = new_timeEnd;
  Validate();
  return TRUE;
}

BOOL DaySchedule::Replace(const CDateTime& timeBegin, const CDateTimeSpan& new_span) {
  return Replace(timeBegin, timeBegin + new_span);
}

BOOL DaySchedule::Replace(const CDateTime& timeBegin, ScheduleOperation new_op) {
  CQvAutoLock lock(&m_cs);
  const int i = FindBegin(timeBegin);
  if (i < 0) return FALSE;
  m_slice[i].operation = new_op;
  Validate();
  return TRUE;
}

BOOL DaySchedule::Delete(const CDateTime& timeBegin) {
  CQvAutoLock lock(&m_cs);
  const int i = FindBegin(timeBegin);
  if (i < 0) return FALSE;
  for (int j = i; j + 1 < m_slice_count; ++j) m_slice[j] = m_slice[j + 1];
  m_slice[m_slice_count - 1].Reset();
  --m_slice_count;
  Validate();
  return TRUE;
}

BOOL DaySchedule::DeleteAll() {
  CQvAutoLock lock(&m_cs);
  for (int i = 0; i < m_slice_size; ++i) m_slice[i].Reset();
  m_slice_count = 0;
  return TRUE;
}

void DaySchedule::LoadFail() { DeleteAll(); }

BOOL DaySchedule::Get(SchedSlice* array, int array_size, int& array_size_read, int& array_size_needed) {
  CQvAutoLock lock(&m_cs);
  const int n = array ? std::min(array_size, m_slice_count) : 0;
  for (int i = 0; i < n; ++i) array[i] = m_slice[i];
  array_size_read = n < 0 ? 0 : n;
  array_size_needed = m_slice_count;
  return array_size_read == m_slice_count ? TRUE : FALSE;
}

BOOL DaySchedule::Query(const CDateTime& timeQuery, ScheduleOperation& op) {
  CQvAutoLock lock(&m_cs);
  op = kSCHEDULE_OPERATION_NONE;
  if (!InDay(timeQuery)) return FALSE;
  for (int i = 0; i < m_slice_count; ++i) {
    if (m_slice[i].timeBegin <= timeQuery && timeQuery < m_slice[i].timeEnd) {
      op = m_slice[i].operation;
      break;
    }
  }
  return TRUE;
}

BOOL DaySchedule::Query(const CDateTime& timeQuery, SchedSlice& slice) {
  CQvAutoLock lock(&m_cs);
  if (timeQuery.GetStatus() != CDateTime::valid) {
    slice.operation = kSCHEDULE_OPERATION_NONE;
    return FALSE;
  }
  for (int i = 0; i < m_slice_count; ++i) {
    if (checkTimeInDayRange(timeQuery, m_slice[i].timeBegin, m_slice[i].timeEnd)) {
      slice = m_slice[i];
      return TRUE;
    }
  }
  slice.operation = kSCHEDULE_OPERATION_NONE;
  return TRUE;
}

bool DaySchedule::checkTimeInDayRange(const CDateTime& timeQuery, const CDateTime& timeStart,
                                      const CDateTime& timeEnd) const {
  const long q = timeQuery.GetHour() * 3600L + timeQuery.GetMinute() * 60L + timeQuery.GetSecond();
  const long s = timeStart.GetHour() * 3600L + timeStart.GetMinute() * 60L;
  long e = timeEnd.GetHour() * 3600L + timeEnd.GetMinute() * 60L;
  if (timeEnd.GetHour() == 23 && timeEnd.GetMinute() == 59) e += 60;
  return s <= q && q < e;
}

int DaySchedule::GetSliceCount() {
  CQvAutoLock lock(&m_cs);
  return m_slice_count;
}

int DaySchedule::GetSliceSize() {
  CQvAutoLock lock(&m_cs);
  return m_slice_size;
}

BOOL DaySchedule::Copy(DaySchedule& src, BOOL fKeepOriginalType) {
  if (&src == this) {
    QV_ASSERT_FAIL();
    return FALSE;
  }
  CQvAutoLock lock(&m_cs);
  CQvAutoLock lockSrc(&src.m_cs);
  if (!Reserve(src.m_slice_count)) return FALSE;
  for (int i = 0; i < src.m_slice_count; ++i) m_slice[i] = src.m_slice[i];
  if (!fKeepOriginalType) m_type = src.m_type;
  CDateTime date;
  const CDateTime& from = src.m_custom_date;
  if (!date.SetDate(from.GetYear(), from.GetMonth(), from.GetDay())) return FALSE;
  m_custom_date = date;
  for (int i = src.m_slice_count; i < m_slice_count; ++i) m_slice[i].Reset();
  m_slice_count = src.m_slice_count;
  Validate();
  return TRUE;
}
