// Record files as playback, the checker and repair read them after anything
// a crash, a full disk or a damaged volume can leave: the packet walk from
// the front, the tail loaded forward and backward, the I-frame index and
// the digest.
//
// Input: the whole file.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "formats/QvFileTail.h"
#include "formats/RecordFileReader.h"
#include "record/RecordStoreCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 300000) return 0;
  const std::string path = vigilfuzz::SandboxRoot() + "/tmp/C00000A20260101100000000.dat";
  if (!vigilfuzz::WriteWholeFile(path, std::string(reinterpret_cast<const char*>(data), size))) return 0;
  std::vector<std::string> findings;
  CheckRecordFile(path.c_str(), findings);
  // The loaders alone too: the checker stops at the first fault.
  RecordFileScan scan;
  if (ScanRecordFile(path.c_str(), scan)) {
    CQvFileTail forward;
    LoadTailForward(path.c_str(), scan, forward);
  }
  CQvFileTail backward;
  if (LoadTailBackward(path.c_str(), backward)) {
    std::vector<IFrameInfo> index;
    backward.GetIFrameInfo(index);
    QvFileTail_Status status;
    backward.GetStatus(&status);
    QvFileTail_CameraID id;
    backward.GetCameraID(&id);
    QvFileTail_HikExtension hik;
    backward.GetHikExtension(&hik);
  }
  return 0;
}
