// The record timeline of the date and time search without its window: one
// recorded day, a row per camera with its recording bars, a 24-hour axis
// that zooms from 1 to 24 hours, the selected cameras and the dragged
// range. Every choice goes to the owner as a message (11025-11037); the
// timeline keeps no search logic of its own. The window (RecordDiagram.h)
// paints what this model computes and feeds it the pointer and its timers.
//
// Threads: the UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Replon/net/RemoteDayLogs.h"
#include "clientkit/platform/WinTypes.h"
#include "clientkit/render/RenderTypes.h"
#include "clientkit/res/DateTime.h"
#include "formats/QvDayLog.h"

namespace replon {

using clientkit::COLORREF;
using clientkit::LPARAM;
using clientkit::LRESULT;
using clientkit::RECT;
using clientkit::WPARAM;

// Messages to the owner (WM_USER + 10001 ..).
enum TimelineMessage : UINT {
  kTlSelectCamera = 11025,  // send: row, new state; non-zero accepts
  kTlDeselectAll = 11026,   // send
  kTlSelectAll = 11027,     // send
  kTlRangeStart = 11028,    // post: 0, address of the start
  kTlRangeEnd = 11029,      // post: 0, address of the end
  kTlPreview = 11030,       // post: row where the drag began
  kTlEventShown = 11031,    // send: event kind; non-zero when shown
  kTlEventColour = 11032,   // send: event kind; address of its COLORREF or 0
  kTlBatch = 11037,         // send around a batch of selections
};

// Colours of the recording states (index: ScheduleOperation).
extern const COLORREF g_recordTypeColors[7];

enum ScrollCode { kScrollLineUp, kScrollLineDown, kScrollPageUp, kScrollPageDown, kScrollThumb };

struct ScrollBarState {
  int min = 0, max = 0, page = 0, pos = 0;
  bool enabled = false;
};

class CRecordTimeline {
 public:
  static constexpr int kHeader = 22, kNameWidth = 100, kRowHeight = 20, kMargin = 6;
  static constexpr int kAutoScrollMs = 160;

  struct Owner {
    std::function<LRESULT(UINT, WPARAM, LPARAM)> send;
    std::function<void(UINT, WPARAM, LPARAM)> post;
    // Auto-scroll timer id 0 left, 1 right, 2 up, 3 down.
    std::function<void(int id, bool run)> timer;
    std::function<void(bool capture)> capture;
    std::function<void()> repaint;
  };

  explicit CRecordTimeline(int* cameraCount);

  void SetOwner(Owner owner) { m_owner = std::move(owner); }
  const Owner& GetOwner() const { return m_owner; }

  // The owner's data, read and never changed.
  const std::vector<DayLogEntry>* m_pDays = nullptr;
  ServerEntry* m_pServer = nullptr;
  int m_nSentrio = 0;
  // The selection; the owner may write it to show a range chosen elsewhere.
  clientkit::CDateTime m_selStart, m_selEnd;

  void SetCameraLogFlag(int camera, bool on);
  void ResetView();
  void ScrollTo(int row);
  void SelectDay(int index);
  void ResetSelection();
  // The dialog's own choice of cameras, shown without asking it again.
  void SetMark(int row, bool on) {
    if (row >= 0 && row < 64) m_marks[row] = on ? 1 : 0;
  }

  // The client size and the scroll bar thickness.
  void Resize(int cx, int cy, int thickness);

  // Pointer input, in client coordinates.
  void LButtonDown(int x, int y);
  void MouseMove(int x, int y);
  void LButtonUp(int x, int y);
  void Timer(int id);
  void VScroll(ScrollCode code, int pos = 0);
  void HScroll(ScrollCode code, int pos = 0);
  void Slider(int pos);

  // Geometry.
  int HoursShown() const { return m_nHours; }
  // The first hour shown, and the camera column's width (names are not cut).
  int FirstHourShown() const { return m_nUnits > 0 ? m_nHPos / m_nUnits : 0; }
  int NameWidth() const { return m_nNameWidth; }
  void SetNameWidth(int width);
  // Scrolls to the hour of the day's first recording.
  void ShowFirstRecording();
  int SliderPos() const { return 24 - m_nHours; }
  int UnitsPerHour() const { return m_nUnits; }
  int SnapStep() const { return m_nSnap; }
  int FirstRow() const { return m_nFirstRow; }
  int RowsPerPage() const { return m_nRowsPerPage; }
  double PixelsPerHour() const { return m_fPph; }
  int ScrollOffset() const;
  const std::array<int, 97>& QuarterX() const { return m_quarter; }
  const ScrollBarState& HBar() const { return m_hbar; }
  const ScrollBarState& VBar() const { return m_vbar; }
  RECT PlotRect() const;
  RECT NameRect() const;
  RECT CornerButton(int n) const;
  int PressedButton() const { return m_nPressed; }

  clientkit::CDateTime PointToTime(int x) const;
  // x relative to the plot origin, scroll shift applied.
  int TimeToX(const clientkit::CDateTime& t) const;
  // -1 when no camera is under y.
  int PointToRow(int y) const;

  // Rows and what they show.
  int CameraCount() const { return m_pCount ? *m_pCount : 0; }
  std::string CameraName(int row) const;
  bool Marked(int row) const { return row >= 0 && row < 64 && m_marks[row]; }
  bool LogFlag(int row) const { return row >= 0 && row < 64 && m_logFlags[row]; }
  int DayIndex() const { return m_nDay; }
  const std::string& Label() const { return m_label; }
  struct Bar {
    clientkit::CDateTime start, end;
    int type;
  };
  std::vector<Bar> RecordBars(int row) const;
  // The day's record files are known and the row has none.
  bool NoRecordFiles(int row) const;
  std::vector<Bar> RecordPeriods(int row) const;  // type 1 colour
  struct Mark {
    clientkit::CDateTime time;
    COLORREF colour;
  };
  std::vector<Mark> EventMarks(int row) const;
  bool HasRecording(int row) const;

  // The drag and the tip.
  bool Dragging() const { return m_bDragging; }
  int PressRow() const { return m_nPressRow; }
  int CurrentRow() const { return m_nCurRow; }
  const clientkit::CDateTime& PressTime() const { return m_pressTime; }
  const clientkit::CDateTime& CurrentTime() const { return m_curTime; }
  bool TipShown() const { return m_bTipShown; }
  const std::string& TipText() const { return m_tipText; }
  bool HandCursor() const { return m_nCursor == 1; }
  bool TimerRunning(int id) const { return id >= 0 && id < 4 && m_timers[id]; }

 private:
  const DayLogEntry* Day() const;
  const std::vector<SystemLogItem>* Segments(int row) const;
  void Scale();
  void Ruler();
  void RefreshVBar();
  int HMax() const { return (24 - m_nHours) * m_nUnits; }
  void ClampH();
  void SetTimer(int id, bool run);
  void AutoScroll(int x, int y);
  void Hover(int x, int y);
  void SnapTo(int row);
  void Capture(bool on);
  void Repaint();
  LRESULT Send(UINT msg, WPARAM w, LPARAM l) const { return m_owner.send ? m_owner.send(msg, w, l) : 0; }

  Owner m_owner;
  int* m_pCount;
  int m_cx = 0, m_cy = 0, m_t = 16;
  int m_nHours = 16;
  double m_fPph = 0;
  int m_nUnits = 10;
  int m_nHPos = 0;
  int m_nNameWidth = kNameWidth;
  int m_nSnap = 60;
  int m_nFirstRow = 0, m_nRowsPerPage = 0;
  std::array<int, 97> m_quarter{};
  ScrollBarState m_hbar, m_vbar;
  std::string m_label;
  int m_nDay = -1;
  clientkit::CDateTime m_date;
  bool m_bDragging = false;
  int m_nPressRow = -1, m_nCurRow = -1;
  clientkit::CDateTime m_pressTime, m_curTime;
  std::array<unsigned char, 64> m_marks{};
  std::array<unsigned char, 64> m_logFlags{};
  int m_nPressed = -1;
  int m_nCursor = 0;
  bool m_bTipShown = false;
  std::string m_tipText;
  bool m_timers[4] = {false, false, false, false};
  bool m_bCaptured = false;
};

// "Valid, tick 0": the cleared selection.
clientkit::CDateTime ZeroTime();

}  // namespace replon
