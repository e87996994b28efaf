// CPanasonicProVMD reads the motion data a PanasonicPro camera puts into its
// video (a JPEG comment segment, an RTP header extension) and reports
// changes of the verdict "an active cell lies in an enabled area" to the
// recorder's motion callback, at most one report per 500 ms of the
// recorder's clock. The three video receivers each hold one.
//
// Threads: SetVMDArea and SetSink on the owner's thread while no worker
// runs; ProcessVMD on the receiver's worker. The areas belong to the driver,
// which writes them only before it starts a receiver.
#pragma once

#include "IPCamNAS/PanasonicPro/PanasonicProIPCamInfo.h"
#include "base/Types.h"
#include "core/DataCallback.h"

class CPanasonicProVMD {
 public:
  static constexpr BYTE VMD_code = 16;
  static constexpr BYTE FD_code = 15;
  static constexpr DWORD kReportGapMs = 500;

  // Four areas (null: motion is not evaluated).
  void SetVMDArea(PanasonicProVMDArea* pVMDArea) { m_pVMDArea = pVMDArea; }
  // fnMD may be null: blocks are read, nothing is reported.
  void SetSink(fnMotionCallback fnMD, long connID) {
    m_fnMD = fnMD;
    m_connID = connID;
  }
  // The block in the length bytes at data. A block whose counts or offsets
  // pass its length gives no verdict.
  void ProcessVMD(const BYTE* data, long length);

 private:
  fnMotionCallback m_fnMD = nullptr;
  long m_connID = 0;
  // Kept across connections: the last report and its time.
  DWORD m_dwLastMotionTime = 0;
  BOOL m_dwLastMotionStatus = FALSE;
  PanasonicProVMDArea* m_pVMDArea = nullptr;
};
