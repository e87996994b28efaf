// STAND-IN: the MPEG-4 receiver of the framed TCP stream protocol replaces this file.
#include "IPCamNAS/Orvel/OrvelMpeg4Receiver.h"

BOOL COrvelMpeg4Receiver::Connect(int, const char*, const char*, long, long, long, fnDataCallback, fnMotionCallback,
                                  long, LPVOID, long) {
  return FALSE;
}
