/*
 * Fits a window into its screen's work area in two passes. PlaceOnScreen runs PlaceNow at once,
 * mostly with a guessed frame, and again from a timer when the real frame can be measured.
 * PlaceNow gathers work area and frame and leaves the arithmetic to ClientRectInside, which
 * touches no window.
 */
#include "clientkit/ui/ScreenPlacement.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace clientkit {

namespace {

// The window manager frames a window some turns after it is mapped.
constexpr int kFramedAfterMs = 200;

// An empty rectangle means there is no screen at all; PlaceNow then leaves the window alone.
QRect WorkAreaOf(const QWidget* window) {
  QScreen* screen = QGuiApplication::screenAt(window->geometry().center());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect();
}

// Margins are the gaps between outer and inner rectangle. A hidden window, or one whose gaps are
// all zero, gets the guessed frame.
QMargins FrameOf(const QWidget* window) {
  const QRect outer = window->frameGeometry(), inner = window->geometry();
  const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                       outer.bottom() - inner.bottom());
  if (window->isVisible() && !frame.isNull()) return frame;
  return QMargins(kGuessedFrameSide, kGuessedFrameTop, kGuessedFrameSide, kGuessedFrameSide);
}

void PlaceNow(QWidget* window) {
  const QRect work = WorkAreaOf(window);
  if (work.isEmpty()) return;
  const QMargins frame = FrameOf(window);
  const QRect placed = ClientRectInside(window->geometry(), frame, work);
  if (placed.size() != window->size()) window->resize(placed.size());
  // A window's position is its frame's.
  const QPoint at = placed.topLeft() - QPoint(frame.left(), frame.top());
  if (at != window->pos()) window->move(at);
}

}  // namespace

QRect ClientRectInside(const QRect& client, const QMargins& frame, const QRect& work) {
  const int roomW = std::max(1, work.width() - frame.left() - frame.right());
  const int roomH = std::max(1, work.height() - frame.top() - frame.bottom());
  QRect r(client.topLeft(), QSize(std::min(client.width(), roomW), std::min(client.height(), roomH)));
  // QRect::right() is left + width - 1, hence the + 1. With work 0..999, side frames of 8 and a
  // client width of 400, maxLeft is 592, and the frame ends exactly at 999.
  const int minLeft = work.left() + frame.left(), maxLeft = work.right() - frame.right() - r.width() + 1;
  const int minTop = work.top() + frame.top(), maxTop = work.bottom() - frame.bottom() - r.height() + 1;
  // The inner max keeps the clamp bounds in order when the frame leaves no room; left and top then
  // win.
  r.moveTo(std::clamp(r.left(), minLeft, std::max(minLeft, maxLeft)),
           std::clamp(r.top(), minTop, std::max(minTop, maxTop)));
  return r;
}

void PlaceOnScreen(QWidget* window) {
  if (window == nullptr) return;
  PlaceNow(window);
  // The window is also the timer's context, so its destruction cancels the call.
  QTimer::singleShot(kFramedAfterMs, window, [w = QPointer<QWidget>(window)] {
    if (w && w->isVisible()) PlaceNow(w);
  });
}

void ShowOnScreen(QWidget* window) {
  if (window == nullptr) return;
  PlaceOnScreen(window);
  window->show();
}

}  // namespace clientkit
