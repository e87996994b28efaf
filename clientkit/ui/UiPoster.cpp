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
      if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
    };
  }
  QPointer<QObject> target(object);
  return [target](std::function<void()> fn) {
    if (target) QMetaObject::invokeMethod(target.data(), std::move(fn), Qt::QueuedConnection);
  };
}

}  // namespace clientkit
