#include "IPCamNAS/PanasonicPro/PanasonicProVMD.h"

#include "base/utils_text.h"

namespace {

constexpr int kAreas = 4;

bool InArea(const PanasonicProVMDArea& a, float x, float y) {
  return a.bEnable != FALSE && a.left <= x && x <= a.right && a.top <= y && y <= a.bottom;
}

}  // namespace

void CPanasonicProVMD::ProcessVMD(const BYTE* p, long length) {
  if (m_pVMDArea == nullptr || p == nullptr || length < 2 || p[0] != 0) return;
  long base = 0;
  if (p[1] == FD_code) {
    if (length < 4) return;
    base = p[2] * 16 + p[3];
  } else if (p[1] != VMD_code) {
    return;
  }
  if (base + 7 > length) return;
  BOOL motion = FALSE;
  if ((p[base + 6] & 1) != 0) {
    if (base + 16 > length) return;
    // Counts are built from bytes four bits apart, as the camera writes them.
    const long numX = p[base + 12] * 16 + p[base + 13];
    const long numY = p[base + 14] * 16 + p[base + 15];
    const long rowLength = (numX + 7) / 8;
    // Row y sits one row further on than its number says.
    if (numX > 0 && numY > 0 && base + 16 + rowLength * numY + 4 > length) return;
    for (long y = 0; y < numY && motion == FALSE; ++y) {
      const BYTE* row = p + base + 16 + rowLength * (y + 1);
      const DWORD info = row[0] * 4096u + row[1] * 256u + row[2] * 16u + row[3];
      for (long x = 0; x < numX && motion == FALSE; ++x) {
        const long bit = numX - 1 - x;
        if (bit >= 32 || ((info >> bit) & 1u) == 0) continue;
        const float cx = (static_cast<float>(x) + 0.5f) / static_cast<float>(numX);
        const float cy = (static_cast<float>(y) + 0.5f) / static_cast<float>(numY);
        for (int a = 0; a < kAreas; ++a) {
          if (InArea(m_pVMDArea[a], cx, cy)) {
            motion = TRUE;
            break;
          }
        }
      }
    }
  }
  const DWORD now = GetMsCount();
  if (m_fnMD != nullptr && motion != m_dwLastMotionStatus && now - m_dwLastMotionTime > kReportGapMs) {
    m_fnMD(m_connID, motion);
    m_dwLastMotionStatus = motion;
    m_dwLastMotionTime = now;
  }
}
