// The record timeline's window: paints what CRecordTimeline computes (the
// hour ruler, the camera names, the quarter-hour grid, the bars, periods,
// event marks and the selection), hands it the pointer, runs its
// auto-scroll timers and keeps the scroll bars, the zoom slider and the
// pointer tip in step with it.
#pragma once

#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>

#include "Replon/search/MouseTipWnd.h"
#include "Replon/search/RecordTimeline.h"

namespace replon {

class CRecordDiagram : public QWidget {
 public:
  CRecordDiagram(CRecordTimeline& model, QWidget* parent);

  CRecordTimeline& Model() { return m_model; }
  CMouseTipWnd& Tip() { return *m_pTip; }
  QScrollBar& HBar() { return *m_pHBar; }
  QScrollBar& VBar() { return *m_pVBar; }
  QSlider& ZoomSlider() { return *m_pSlider; }
  // The scroll bars, slider, cursor and tip from the model.
  void Sync();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;
  void hideEvent(QHideEvent*) override;
  // The pointer on a scroll bar or the slider has left the plot too.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Widens the camera column to the longest name; the bars follow it.
  void FitNames();
  void PlaceBars();
  void PaintRow(class QPainter& p, int row, const RECT& plot);
  void PointerGone();

  CRecordTimeline& m_model;
  QScrollBar* m_pHBar;
  QScrollBar* m_pVBar;
  QSlider* m_pSlider;
  std::unique_ptr<CMouseTipWnd> m_pTip;
  std::array<QTimer, 4> m_timers;
  bool m_bSyncing = false;
};

}  // namespace replon
