// CQvEventGrid: the event kinds of the date/time search, one row each with
// a tick box (show the kind's marks on the timeline) and a colour swatch.
// The flags and colours belong to the owner window (the viewer) on the
// message bus: the grid asks for them once (11031, 11032) and tells every
// change by posting 11033 (kind, colour) and 11034 (kind, flag).
//
// GUI thread only.
#pragma once

#include <QTreeView>

#include <functional>
#include <string>

#include "base/Types.h"
#include "clientkit/platform/WinTypes.h"
#include "clientkit/res/ColorRef.h"

class QPainter;

namespace replon {

constexpr UINT WM_EVENTGRID_GETSHOW = 11031;   // wParam kind; returns the flag
constexpr UINT WM_EVENTGRID_GETCOLOR = 11032;  // wParam kind; returns the COLORREF's address
constexpr UINT WM_EVENTGRID_SETCOLOR = 11033;  // posted: kind, colour
constexpr UINT WM_EVENTGRID_SETSHOW = 11034;   // posted: kind, flag

class CQvEventGrid : public QTreeView {
  Q_OBJECT

 public:
  static constexpr int kKindCount = 7;
  static constexpr int kColumnCount = 3;
  static constexpr int kControlId = 1;

  // Opens a colour dialog on the colour; true with the chosen one.
  using ColorChooser = std::function<bool(QWidget* parent, clientkit::COLORREF& colour)>;

  explicit CQvEventGrid(QWidget* parent = nullptr);
  ~CQvEventGrid() override;

  // Places the list in parent, asks the owner for flags and colours and
  // names the rows: two (signal lost, motion from camera) in the recorder
  // form, else six. font null: the default font.
  BOOL CreateGrid(const QRect& rect, QWidget* parent, clientkit::HWND owner, const QFont* font, BOOL recorderForm);

  // The colour dialog (default: the toolkit's) and the timeline repaint
  // that follows every change (default: none).
  void SetColorChooser(ColorChooser chooser) { m_chooser = std::move(chooser); }
  void SetTimelineRepaint(std::function<void()> repaint) { m_repaint = std::move(repaint); }

  int RowCount() const { return m_nRows; }
  const std::string& Name(int kind) const { return m_names[kind]; }
  BOOL Shown(int kind) const { return m_shown[kind]; }
  clientkit::COLORREF Color(int kind) const { return m_colors[kind]; }

  // A click on a cell: column 0 flips the flag, column 1 picks a colour.
  void OnClickCell(int row, int column);

  // The swatch of a colour cell: white, a grey shadow and the colour; cells
  // of 10 pixels or less either way get nothing (false).
  static bool DrawSwatch(QPainter& painter, const QRect& cell, clientkit::COLORREF colour);

 private:
  class Model;
  class Delegate;

  clientkit::HWND m_owner = 0;
  int m_nRows = 0;
  std::string m_names[kKindCount];
  clientkit::COLORREF m_colors[kKindCount];
  BOOL m_shown[kKindCount];
  Model* m_model;
  ColorChooser m_chooser;
  std::function<void()> m_repaint;
};

}  // namespace replon
