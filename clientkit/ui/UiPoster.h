// UiPoster: how a worker hands a function to a window's thread to run there
// later, the one hand-off of the clients. A poster may be called from any
// thread; the function runs on the window's thread, in posting order, and
// one still queued when its window goes is dropped (destroyed, never run),
// so it may touch the window without asking whether it still exists.
//
// Our windows are of two kinds, and the poster follows the window:
// - a window of the message bus (clientkit/platform/MessageBus.h): posted
//   as kRunPostedMessage, which the window's procedure hands to
//   RunPostedFunction; it keeps its place among the window's other
//   messages;
// - a Qt object (a dialog, or the application when none is given): posted
//   on Qt's queue of the object's thread.
#pragma once

#include <functional>

#include "clientkit/platform/WinTypes.h"

class QObject;

namespace clientkit {

using UiPoster = std::function<void(std::function<void()>)>;

// The message a bus window's posted functions come as (wParam).
constexpr UINT kRunPostedMessage = WM_USER + 2301;

// Posts to the thread of the bus window window.
UiPoster WindowPoster(HWND window);
// For the window's procedure: runs the posted function of a
// kRunPostedMessage and frees it; false (nothing done) for any other
// message.
bool RunPostedFunction(UINT msg, WPARAM wParam);

// Posts to the thread of object, the application's when null. On a
// non-null object the poster is for the object's own thread and for
// workers it waits for before the object goes (a dialog's worker).
UiPoster ObjectPoster(QObject* object);

}  // namespace clientkit
