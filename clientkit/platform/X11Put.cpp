#include "clientkit/platform/X11Put.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>

namespace clientkit {

namespace {

struct Connection {
  std::mutex lock;  // every Xlib call on dpy, and segments
  bool tried = false;
  Display* dpy = nullptr;
  Visual* visual = nullptr;
  GC gc = nullptr;
  std::map<const void*, XShmSegmentInfo> segments;  // by address
  std::set<const void*> unread;                     // put since the last round trip
};

Connection& The() {
  static Connection c;
  return c;
}

// Xlib's default handler ends the process; errors on our connection are
// answers (a window gone, a segment refused), others go where they went.
std::atomic<Display*> g_ours{nullptr};
int g_error = 0;  // under the connection's lock
XErrorHandler g_previous = nullptr;
int OnError(Display* dpy, XErrorEvent* e) {
  if (dpy == g_ours.load()) {
    g_error = e->error_code;
    return 0;
  }
  return g_previous ? g_previous(dpy, e) : 0;
}

// Under the lock: sends what is queued and tells whether the server took
// it (every request since the last round trip); it has read every put then.
bool Synced(Connection& c) {
  XSync(c.dpy, False);
  c.unread.clear();
  const bool ok = g_error == 0;
  g_error = 0;
  return ok;
}

// The server takes our 32-bit rows as they are: little-endian XRGB.
bool Takes32BitRows(Display* dpy, Visual* visual) {
  if (DefaultDepth(dpy, DefaultScreen(dpy)) != 24 || ImageByteOrder(dpy) != LSBFirst) return false;
  if (visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF) return false;
  int n = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(dpy, &n);
  bool ok = false;
  for (int i = 0; i < n; ++i)
    if (formats[i].depth == 24) ok = formats[i].bits_per_pixel == 32;
  if (formats) XFree(formats);
  return ok;
}

}  // namespace

bool X11Put::Open() {
  Connection& c = The();
  std::lock_guard<std::mutex> lock(c.lock);
  if (c.tried) return c.dpy != nullptr;
  c.tried = true;
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return false;
  Visual* visual = DefaultVisual(dpy, DefaultScreen(dpy));
  if (!XShmQueryExtension(dpy) || !Takes32BitRows(dpy, visual)) {
    XCloseDisplay(dpy);
    return false;
  }
  c.dpy = dpy;
  c.visual = visual;
  c.gc = DefaultGC(dpy, DefaultScreen(dpy));
  g_ours = dpy;
  g_previous = XSetErrorHandler(OnError);
  return true;
}

bool X11Put::IsOpen() {
  Connection& c = The();
  std::lock_guard<std::mutex> lock(c.lock);
  return c.dpy != nullptr;
}

void* X11Put::Allocate(size_t bytes) {
  Connection& c = The();
  std::lock_guard<std::mutex> lock(c.lock);
  if (!c.dpy || bytes == 0) return nullptr;
  XShmSegmentInfo info{};
  info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (info.shmid < 0) return nullptr;
  void* bits = shmat(info.shmid, nullptr, 0);
  if (bits == reinterpret_cast<void*>(-1)) {
    shmctl(info.shmid, IPC_RMID, nullptr);
    return nullptr;
  }
  info.shmaddr = static_cast<char*>(bits);
  info.readOnly = True;
  const bool attached = XShmAttach(c.dpy, &info) && Synced(c);
  // Marked for removal now: it goes when both sides let go, even after a crash.
  shmctl(info.shmid, IPC_RMID, nullptr);
  if (!attached) {
    shmdt(bits);
    return nullptr;
  }
  c.segments.emplace(bits, info);
  return bits;
}

void X11Put::Free(void* bits) {
  Connection& c = The();
  std::lock_guard<std::mutex> lock(c.lock);
  auto it = c.segments.find(bits);
  if (it == c.segments.end()) return;
  if (c.unread.count(bits)) Synced(c);
  XShmDetach(c.dpy, &it->second);
  Synced(c);
  shmdt(bits);
  c.segments.erase(it);
}

bool X11Put::Owns(const void* bits) {
  Connection& c = The();
  std::lock_guard<std::mutex> lock(c.lock);
  return c.segments.count(bits) != 0;
}

bool X11Put::Put(unsigned long window, const void* bits, int pitch, int width, int height) {
  Connection& c = The();
  std::lock_guard<std::mutex> lock(c.lock);
  if (!c.dpy || !bits || width <= 0 || height <= 0 || pitch < width * 4) return false;
  char* data = static_cast<char*>(const_cast<void*>(bits));
  auto it = c.segments.find(bits);
  XImage* image;
  if (it != c.segments.end()) {
    image = XShmCreateImage(c.dpy, c.visual, 24, ZPixmap, nullptr, &it->second, pitch / 4, height);
    if (!image) return false;
    image->data = data;
    XShmPutImage(c.dpy, window, c.gc, image, 0, 0, 0, 0, width, height, False);
  } else {
    // Written into the request: the caller's bits are free at return.
    image = XCreateImage(c.dpy, c.visual, 24, ZPixmap, 0, data, width, height, 32, pitch);
    if (!image) return false;
    XPutImage(c.dpy, window, c.gc, image, 0, 0, 0, 0, width, height);
  }
  // Sent now, read while the caller goes on: the window's thread does not
  // wait for the server.
  XFlush(c.dpy);
  c.unread.insert(bits);
  image->data = nullptr;  // ours, not the image's
  XDestroyImage(image);
  return true;
}

bool X11Put::WaitRead(const void* bits) {
  Connection& c = The();
  std::lock_guard<std::mutex> lock(c.lock);
  if (!c.dpy || !c.unread.count(bits)) return true;
  return Synced(c);
}

void X11Put::Black(unsigned long window, int width, int height) {
  Connection& c = The();
  std::lock_guard<std::mutex> lock(c.lock);
  if (!c.dpy || width <= 0 || height <= 0) return;
  XSetForeground(c.dpy, c.gc, BlackPixel(c.dpy, DefaultScreen(c.dpy)));
  XFillRectangle(c.dpy, window, c.gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
  Synced(c);  // rare: before the first frame
}

}  // namespace clientkit
