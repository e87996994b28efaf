// The small tip that follows the pointer over the record timeline with a
// camera name or a time of day. The owner sets the text and shows or hides
// it; the tip itself moves to the pointer and takes its text's size on its
// own 200 ms timer, not on mouse events, so it follows a pointer that has
// left the owner too.
#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

namespace replon {

class CMouseTipWnd : public QWidget {
 public:
  static constexpr int kTickMs = 200;
  static constexpr int kCursorWidth = 32;

  // runTimer false: the tests tick it through OnTimer.
  explicit CMouseTipWnd(QWidget* owner, bool runTimer = true);

  void SetText(const std::string& text) { m_text = QString::fromStdString(text); }
  void Show(bool show);
  bool Shown() const { return m_bShown; }
  // Where the pointer is, in global coordinates (QCursor::pos unless set).
  void SetPointerSource(std::function<QPoint()> source) { m_pointer = std::move(source); }
  void OnTimer();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QTimer m_timer;
  QString m_text;
  bool m_bShown = false;
  std::function<QPoint()> m_pointer;
};

}  // namespace replon
