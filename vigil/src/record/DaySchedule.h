// The schedule model: event items, time slices and the day schedule, the
// ordered slices of one day (every day, a week day or one custom date).
//
// Slice times are CDateTime values on the reference day 1601-01-01, from
// sm_Min (00:00:00) to sm_Max (23:59:59); a slice runs from its begin up to
// (not including) its end. Invariant after every edit (Validate restores it
// by dropping slices): every slice lies within the day, ends after it
// begins, and begins no earlier than the previous one ends.
//
// Thread-safe: each DaySchedule has its own lock (m_cs, not re-entrant),
// taken by every public operation except SetScheduleType, GetCustomDate and
// checkTimeInDayRange. Copy takes the destination's lock, then the source's.
#pragma once

#include <vector>

#include "base/DateTime_linux.h"
#include "base/QvString_linux.h"
#include "base/Types.h"
#include "base/wxutil_linux.h"
#include "formats/EventKinds.h"
#include "formats/ScheduleTypes.h"

enum DaySchedType {
  kDaySched_None = -1,
  kDaySched_Day = 0,
  kDaySched_Sun = 1,
  kDaySched_Mon = 2,
  kDaySched_Tue = 3,
  kDaySched_Wed = 4,
  kDaySched_Thu = 5,
  kDaySched_Fri = 6,
  kDaySched_Sat = 7,
  kDaySched_Custom = 8,
  kDaySched_COUNT = 9
};

// One event that triggers recording in a slice of operation 5.
struct EventRecordItem {
  EVENT_CATEGORY category = Category_Invalid;  // camera + 1, or 200 for an I/O box
  EVENT_TYPE type = Event_Motion;              // 0 in an empty item
  int diPin = -1;                              // input pin from 0; -1 for motion
  int deviceID = 0;                            // the I/O box's identifier; 0 for cameras
  int deviceIndex = -1;                        // the box's place in the box table; -1 for cameras
  EventRecordItem() = default;
  EventRecordItem(const EventRecordItem&) = default;
  EventRecordItem& operator=(const EventRecordItem&) = default;
  // Category and type; for inputs also pin and device (never deviceIndex).
  bool operator==(const EventRecordItem& o) const;
};

struct SchedSlice {
  CDateTime timeBegin;
  CDateTime timeEnd;
  ScheduleOperation operation = kSCHEDULE_OPERATION_NONE;
  DWORD dwPreAlarmTime = 5;   // seconds
  DWORD dwPostAlarmTime = 5;  // seconds
  BOOL dwAudio = FALSE;
  std::vector<EventRecordItem> vEventRecordItems;

  // Both times invalid, operation 0, alarm times 5, no audio, no items.
  void Reset();
  // Marks in the caller's arrays (per camera channel; cleared by the
  // caller) the cameras' motion and input pins the items use. FALSE for a
  // null array.
  BOOL GetMDIOUsed(BOOL* mdUsed, int* inputUsed) const;

  // Texts of the schedule page, each in a buffer of its own (per thread)
  // that the next call of the same operation overwrites.
  // "true"/"false" per channel: whether a motion item names it.
  const char* MotionArray() const;
  // Per channel the input pins named, as "[false,true]" lists, then the
  // boxes' pins: "[],[], ..., {12: [0, 3]}".
  const char* IOArray() const;
};

class DaySchedule {
 public:
  static const CDateTime sm_Min;  // 1601-01-01 00:00:00
  static const CDateTime sm_Max;  // 1601-01-01 23:59:59

  DaySchedule();
  virtual ~DaySchedule();
  DaySchedule(const DaySchedule&) = delete;
  DaySchedule& operator=(const DaySchedule&) = delete;

  // A fresh array of slice_size reset slots (custom date copied for the
  // custom kind). TRUE when the array exists.
  BOOL Create(DaySchedType type, int slice_size, CDateTime* custom_date);
  void Destroy();
  // Takes src's slices (and kind, unless fKeepOriginalType).
  BOOL Copy(DaySchedule& src, BOOL fKeepOriginalType);
  BOOL Insert(const CDateTime& timeBegin, const CDateTime& timeEnd, ScheduleOperation op);
  BOOL Insert(const CDateTime& timeBegin, const CDateTimeSpan& span, ScheduleOperation op);
  BOOL Replace(const CDateTime& timeBegin, const CDateTime& new_timeEnd);
  BOOL Replace(const CDateTime& timeBegin, const CDateTimeSpan& new_span);
  BOOL Replace(const CDateTime& timeBegin, ScheduleOperation new_op);
  BOOL Delete(const CDateTime& timeBegin);
  BOOL DeleteAll();
  BOOL Get(SchedSlice* array, int array_size, int& array_size_read, int& array_size_needed);
  // The operation at a time of the reference day (FALSE and 0 outside it).
  BOOL Query(const CDateTime& timeQuery, ScheduleOperation& op);
  // A copy of the slice in force at the time of day of any valid time.
  BOOL Query(const CDateTime& timeQuery, SchedSlice& slice);
  void Validate() REQUIRES(m_cs);
  // Grows a full array to 8, then doubling.
  BOOL Expand() REQUIRES(m_cs);
  bool checkTimeInDayRange(const CDateTime& timeQuery, const CDateTime& timeStart, const CDateTime& timeEnd) const;
  const CDateTime& GetCustomDate() const { return m_custom_date; }
  void SetScheduleType(DaySchedType type) { m_type = type; }
  DaySchedType GetScheduleType() const { return m_type; }
  int GetSliceCount();
  int GetSliceSize();
  CQvCritSec* GetCS() RETURN_CAPABILITY(m_cs) { return &m_cs; }
  void LoadFail();

  // Slice lines, one per slice:
  //   "<Slice>hh:mm-hh:mm=L:motion items:input items:audio,pre,post</Slice>"
  // Replaces the slices by those of the lines. An empty list is an empty
  // day. The first malformed line ends the load with FALSE, keeping the
  // slices before it; items naming devices that do not exist (or cannot
  // be triggered) are dropped without error. Validate runs either way.
  BOOL Load(const QvStrings& s);
  // Replaces s by one line per slice (after Validate); always TRUE.
  BOOL Save(QvStrings& s);

 protected:
  // Grows to at least n slots.
  BOOL Reserve(int n) REQUIRES(m_cs);
  static bool InDay(const CDateTime& t);
  // The slice that begins exactly there, or -1.
  int FindBegin(const CDateTime& timeBegin) const REQUIRES(m_cs);

  CQvCritSec m_cs;
  DaySchedType m_type;
  CDateTime m_custom_date;
  int m_slice_count GUARDED_BY(m_cs);
  int m_slice_size GUARDED_BY(m_cs);
  SchedSlice* m_slice GUARDED_BY(m_cs);  // owned
};
