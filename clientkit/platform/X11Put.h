// Pictures put straight to an X window from shared memory (MIT-SHM), so a
// frame drawn once is what the X server reads: no copy on our side. One
// connection of our own to the display, every call on it under one lock,
// so any thread may allocate and free; puts come from the window's thread.
#pragma once

#include <cstddef>

namespace clientkit {

class X11Put {
 public:
  // Connects to the display (DISPLAY) once; false when there is none or it
  // has no shared memory. Later calls give the first answer.
  static bool Open();
  static bool IsOpen();

  // Bytes in a segment the X server has attached, or null (not open, or no
  // segment to be had): the caller then allocates as it would anyway.
  static void* Allocate(size_t bytes);
  // Only what Allocate gave; the server lets go of the segment first.
  static void Free(void* bits);
  static bool Owns(const void* bits);

  // Puts width x height pixels of 32-bit rows (pitch bytes apart) at the
  // window's top left, without waiting for the server: a segment stays the
  // server's to read until WaitRead. Bits that are not a segment's are
  // sent in the request. False when not open or the image cannot be made.
  static bool Put(unsigned long window, const void* bits, int pitch, int width, int height);
  // Returns once the server has read every put from bits (a round trip
  // when one is outstanding), so the caller may draw into them again.
  // False when the server refused one of the requests since the last wait.
  static bool WaitRead(const void* bits);
  // Fills a rectangle of the window with black (nothing drawn yet); done
  // when it returns.
  static void Black(unsigned long window, int width, int height);
};

}  // namespace clientkit
