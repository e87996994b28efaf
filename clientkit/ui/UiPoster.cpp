#include "clientkit/ui/UiPoster.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <utility>

#include "clientkit/platform/MessageBus.h"

namespace clientkit {

namespace {

void FreePosted(void* fn) { delete static_cast<std::function<void()>*>(fn); }

}  // namespace

// Qt appends to the target thread's event list under its own lock, which
// ThreadSanitizer cannot see in the uninstrumented library; its
// suppressions name this frame, so it stays a frame of its own.
[[gnu::noinline]] static void PostQueued(QObject* target, std::function<void()> fn) {
  QMetaObject::invokeMethod(target, std::move(fn), Qt::QueuedConnection);
  asm volatile("" ::: "memory");  // no tail call
}

UiPoster WindowPoster(HWND window) {
  return [window](std::function<void()> fn) {
    PostMessageRecord(window, kRunPostedMessage, new std::function<void()>(std::move(fn)), &FreePosted, 0);
  };
}

bool RunPostedFunction(UINT msg, WPARAM wParam) {
  if (msg != kRunPostedMessage) return false;
  auto* fn = reinterpret_cast<std::function<void()>*>(wParam);
  (*fn)();
  delete fn;
  return true;
}

UiPoster ObjectPoster(QObject* object) {
  if (object == nullptr) {
    // The application's queue is there as long as a worker may post.
    return [](std::function<void()> fn) {
      if (QCoreApplication* app = QCoreApplication::instance()) PostQueued(app, std::move(fn));
    };
  }
  QPointer<QObject> target(object);
  return [target](std::function<void()> fn) {
    if (target) PostQueued(target.data(), std::move(fn));
  };
}

}  // namespace clientkit
