// CIMVPostProcess: fisheye de-warping of one pane's pictures through the
// de-warping library's camera interface. Set up on a first picture while
// the mode is 1; each later picture of the same size is replaced in place
// by its de-warped form; a new size tears it down (mode back to 0). Every
// operation holds the object's lock: the engine thread sets it up and
// de-warps, the window's thread moves its view and reads its settings.
#pragma once

#include <memory>

#include "base/Types.h"
#include "clientkit/codec/imv1/IMV1.h"
#include "clientkit/platform/CriticalSection.h"

namespace clientkit {

// The settings block SetParams and GetParams copy whole.
struct IMVSettings {
  int mode;
  int viewType;
  int cameraPosition;
  float pan[4];
  float tilt[4];
  float zoom[4];
};

class CIMVPostProcess {
 public:
  CIMVPostProcess();
  virtual ~CIMVPostProcess();
  CIMVPostProcess(const CIMVPostProcess&) = delete;
  CIMVPostProcess& operator=(const CIMVPostProcess&) = delete;

  BOOL Setup(BYTE* picture, int width, int height);
  // Replaces the picture (YV12 of the set-up size) by its de-warped form.
  void Process(BYTE* picture);
  BOOL IsSizeChanged(int width, int height);
  int GetMode();
  void SetMode(int mode);
  BOOL GetViewType(int* type);
  void SetViewType(int type);
  BOOL GetCameraPosition(int* position);
  void SetCameraPosition(int position);
  // Stores what the library reports back after taking the values.
  void SetPosition(float pan, float tilt, float zoom, int reserved, int view);
  void SetParams(const IMVSettings& settings);
  void GetParams(IMVSettings* settings);
  void Reset();
  BOOL IsSetUp();
  int OutputBlockSize();

 protected:
  // The library's camera interface; tests put a failing one in place.
  virtual std::unique_ptr<IMV_CameraInterface> NewCamera();

 private:
  void Release();
  void ReleaseObjects();
  void RestoreDefaults();

  CCriticalSection m_cs;
  std::unique_ptr<IMV_CameraInterface> m_camera;
  std::unique_ptr<IMV_Buffer> m_in;
  std::unique_ptr<IMV_Buffer> m_out;
  std::unique_ptr<BYTE[]> m_block;
  int m_blockSize = 0;
  int m_width = 0;
  int m_height = 0;
  BOOL m_setUp = FALSE;
  IMVSettings m_settings;
};

}  // namespace clientkit
