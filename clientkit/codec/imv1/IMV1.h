// The fisheye de-warping library: a camera interface that turns the
// circular picture of a panoramic lens into flat views. Our own de-warper:
// an equidistant lens filling the shorter side of the picture, looked at by
// up to four perspective views (pan, tilt, zoom as the horizontal field of
// view, in degrees).
#pragma once

#include <vector>

#include "base/Types.h"

namespace clientkit {

// width, height, 0, 0, width, height, picture (YV12).
struct IMV_Buffer {
  DWORD frameWidth;
  DWORD frameHeight;
  DWORD frameX;
  DWORD frameY;
  DWORD width;
  DWORD height;
  BYTE* data;
};

constexpr int kImvFormatYV12 = 11;
// View types: one view over the whole picture, or four in quarters.
constexpr int kImvViewSingle = 0;
constexpr int kImvViewQuad = 1;
// Mounting positions.
constexpr int kImvPositionCeiling = 0;
constexpr int kImvPositionGround = 1;
constexpr int kImvPositionWall = 2;

class IMV_CameraInterface {
 public:
  IMV_CameraInterface();
  virtual ~IMV_CameraInterface();

  // 0 on success: both buffers given, the YV12 format, sizes of 2..8192.
  virtual int SetVideoParams(IMV_Buffer* input, IMV_Buffer* output, int format, int viewType, int position);
  virtual int SetLens(const char* name);
  virtual int SetZoomLimits(float minimum, float maximum);
  // Zoom is kept within the limits, tilt within -90..90, pan in 0..360.
  virtual int SetPosition(const float* pan, const float* tilt, const float* zoom, int reserved, int view);
  virtual int GetPosition(float* pan, float* tilt, float* zoom, int view);
  // Writes the views of the input picture into the output picture.
  virtual int Update();
  virtual int GetViewType(int* type);
  virtual int SetViewType(int type);
  virtual int GetCameraPosition(int* position);
  virtual int SetCameraPosition(int position);

 private:
  struct View {
    float pan = 0.0f, tilt = 0.0f, zoom = 90.0f;
  };
  void BuildMap();

  IMV_Buffer* m_in = nullptr;
  IMV_Buffer* m_out = nullptr;
  int m_viewType = 0;
  int m_position = 0;
  float m_zoomMin = 1.0f, m_zoomMax = 180.0f;
  View m_views[4];
  bool m_dirty = true;
  // Per output luma pixel: the input luma offset; per chroma pixel likewise.
  std::vector<int> m_lumaMap;
  std::vector<int> m_chromaMap;
};

}  // namespace clientkit
