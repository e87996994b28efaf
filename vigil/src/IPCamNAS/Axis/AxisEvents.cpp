/*
 * Watches an Axis camera from two workers, one following its motion text stream and one polling
 * its I/O pages, and turns the answers into callbacks. For motion, RunStream loads the flags of
 * the channel's windows before it opens the stream, and ReadSession then tests the parts against
 * them. For I/O, each Poll packs the pins into two words and returns the wait before the next
 * poll.
 */
#include "IPCamNAS/Axis/AxisEvents.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "IPCamNAS/Axis/AxisIPCamInfo.h"
#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamMultipart.h"
#include "IPCamNAS/CamKit/CamOptionRule.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/HeaderOptions.h"

namespace {

constexpr int kHeadLimit = 2048;
// A window's values end at ';' too: "level=30;threshold=20".
const CamOptionRule kWindowValue{false, " \r\n", '=', "", "\r\n;"};

}  // namespace

CAxisMDReceiver::CAxisMDReceiver() : CCamStreamReceiver(0) {}

CAxisMDReceiver::~CAxisMDReceiver() { Stop(); }

BOOL CAxisMDReceiver::Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long channel,
                              fnMotionCallback fn, long id) {
  if (!TakeSettings(modelIndex, hostIP, base64Auth, port, channel, 0)) return FALSE;
  // Both are stored before Launch, so the worker finds its callback from the first part on, and
  // only after TakeSettings agreed, so a refused call leaves the current ones in place.
  m_fn = fn;
  m_ID = id;
  return Launch();
}

BOOL CAxisMDReceiver::GetIsMotionRegion() {
  for (bool& flag : m_bIsMotionRegion) flag = false;
  std::vector<char> listing(16384, '\0');
  const CamHttpTarget cam{m_HostIP, m_Port, m_Base64Auth};
  if (!CamHttpRead(cam, "/axis-cgi/operator/param.cgi?action=list&group=Motion", listing.data(),
                   static_cast<int>(listing.size()), CamTiming().recvMs)) {
    return FALSE;
  }
  const char* body = listing.data();
  for (int i = 0; i < kAxisMotionWindows; ++i) {
    char key[48];
    snprintf(key, sizeof(key), "Motion.M%d.ImageSource", i);
    int source = -1;
    // The camera counts sources from 0 and the driver counts channels from 1, so channel 2 takes
    // the windows whose ImageSource is 1.
    if (AxisGetOptionsAsInt(body, key, source) && source + 1 == m_Channel) m_bIsMotionRegion[i] = true;
  }
  return TRUE;
}

bool CAxisMDReceiver::PartHasMotion(const char* data, const bool (&windows)[kAxisMotionWindows]) {
  for (int i = 0; i < kAxisMotionWindows; ++i) {
    if (!windows[i]) continue;
    char key[24];
    // The closing ';' keeps window 1 from matching the lines of windows 10 to 19.
    snprintf(key, sizeof(key), "group=%d;", i);
    QvString line;
    if (!GetOptionAsStringLine(data, key, line) || line.empty()) continue;
    char level[16] = "";
    char threshold[16] = "";
    // A window line without both values counts as no motion.
    if (!CamOptionString(line.c_str(), "level", level, sizeof(level), kWindowValue) ||
        !CamOptionString(line.c_str(), "threshold", threshold, sizeof(threshold), kWindowValue)) {
      continue;
    }
    // Equality counts: level=20 with threshold=20 is motion, level=19 is not.
    if (atoi(level) >= atoi(threshold)) return true;
  }
  return false;
}

void CAxisMDReceiver::RunStream() {
  if (!GetIsMotionRegion()) return;
  RunReconnecting(Request("/axis-cgi/motion/motiondata.cgi"), CamTiming().retryPauseMs);
}

void CAxisMDReceiver::ReadSession() {
  const LITE_MODEL_PARAM* row = kAxisModels.At(m_ModelIndex);
  const char* boundary = row != nullptr && row->Brand == LITE_BRAND_VIDEOSEC ? "--ipcammdb" : "--axismdb";
  CCamMultipartReader parts(m_reader);
  CamPartHead head;
  // No part can have -1 lines, so the first part of a session always reloads the windows.
  long lines = -1;
  QvString data;
  while (!StopPending()) {
    parts.ReadPartOfType("text/plain", kHeadLimit, &head);
    data.clear();
    m_reader.ReadUntil(boundary, kHeadLimit, &data);
    const long count = static_cast<long>(std::count(data.begin(), data.end(), '\n'));
    if (count != lines) {
      lines = count;
      GetIsMotionRegion();
    }
    // Loaded once, so the null test and the call use the same pointer.
    fnMotionCallback fn = m_fn;
    if (fn != nullptr) fn(m_ID, PartHasMotion(data.c_str(), m_bIsMotionRegion) ? TRUE : FALSE);
  }
}

CAxisIOHandler::CAxisIOHandler() = default;

CAxisIOHandler::~CAxisIOHandler() { Stop(); }

// Pin i sets bit i-1: with count 4, input1=1 and input3=1 give 1 + 4 = 5. Pins absent from the
// answer stay 0, and the loop ends at 32, the number of bits in the word.
DWORD CAxisIOHandler::PinWord(const char* body, const char* key, int count) {
  DWORD word = 0;
  for (int i = 1; i <= count && i <= 32; ++i) {
    char name[32];
    snprintf(name, sizeof(name), "%s%d", key, i);
    int value = 0;
    if (AxisGetOptionsAsInt(body, name, value) && value != 0) word |= 1u << (i - 1);
  }
  return word;
}

namespace {

QvString CheckList(const char* page, int count) {
  QvString path(page);
  for (int i = 1; i <= count; ++i) path += QvString().Format(i == 1 ? "%d" : ",%d", i);
  return path;
}

}  // namespace

DWORD CAxisIOHandler::Poll() {
  char body[2048] = "";
  if (!ReadPage(CheckList("/axis-cgi/io/input.cgi?check=", m_InputNum).c_str(), body, sizeof(body))) {
    return CamTiming().ioBackoffMs;
  }
  // Taken now because body is reused for the outputs' answer.
  const DWORD in = PinWord(body, "input", m_InputNum);
  // Both words or none: a camera without outputs is never reported.
  if (m_OutputNum <= 0) return CamTiming().ioPollMs;
  body[0] = '\0';
  if (!ReadPage(CheckList("/axis-cgi/io/output.cgi?check=", m_OutputNum).c_str(), body, sizeof(body))) {
    return CamTiming().ioBackoffMs;
  }
  Report(in, PinWord(body, "output", m_OutputNum), UPDATE_DI_DO);
  return CamTiming().ioPollMs;
}
