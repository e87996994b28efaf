// Top-level windows wholly on the screen: a window the window manager would
// open partly below or beside the screen's work area (a tall page on a
// small screen, a cascade that ran down to the edge) is shrunk to fit and
// moved in, its frame counted.
//
// GUI thread.
#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

namespace clientkit {

// The frame the window manager adds before it has put one on a window.
constexpr int kGuessedFrameSide = 8;
constexpr int kGuessedFrameTop = 32;

// Where a window whose client area is at client, with frame margins, goes
// inside work: the client rectangle, shrunk so the frame fits and moved so
// all of it is inside.
QRect ClientRectInside(const QRect& client, const QMargins& frame, const QRect& work);

// Places window (top-level) by ClientRectInside on the work area of its
// screen (the primary one when none holds it): with its frame once shown,
// else with a guessed one. Shown again, it is checked once more when the
// window manager has framed it.
void PlaceOnScreen(QWidget* window);
// PlaceOnScreen, then show.
void ShowOnScreen(QWidget* window);

}  // namespace clientkit
