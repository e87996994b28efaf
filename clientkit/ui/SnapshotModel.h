// CSnapshotModel: the picture of the snapshot window without the window: the
// pane's picture as handed over, the composed picture (the part outside the
// selected region dimmed), the region cut out for saving and for the
// clipboard, and saving with the authenticity stamp (clientkit/res/
// ImageStamp.h). Pixels are 3 bytes (blue, green, red), rows top down, each
// exactly 3 x width bytes.
//
// Not thread-safe; the snapshot window owns it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/Types.h"
#include "clientkit/res/DateTime.h"

namespace clientkit {

struct SnapRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

class CSnapshotModel {
 public:
  // Without a picture (null or a size not above 0) the frame is 320 x 240
  // and black. frame43 widens or heightens the frame to 4:3 and centres the
  // picture in it. zoom: the pane's visible part (x, y, scale) as fractions.
  void SetPicture(const BYTE* pixels, int width, int height, bool frame43, const std::string& title,
                  const float zoom[3], const std::string& cameraName, const clientkit::CDateTime& capture);

  int Width() const { return m_nWidth; }
  int Height() const { return m_nHeight; }
  // The whole picture is all there is to choose.
  bool FullSizeOnly() const { return m_zoom[2] == 1.0f; }
  const std::string& CameraName() const { return m_strCameraName; }
  const clientkit::CDateTime& CaptureTime() const { return m_tCapture; }

  // The whole frame, or the zoomed part kept inside the frame.
  SnapRect Region(bool selected) const;
  // Copies the source into the display picture and dims every byte outside
  // the selected region to v * 0.2 + 10.5; the region becomes current.
  void Compose(bool selected);
  const SnapRect& CurrentRegion() const { return m_rcRegion; }
  // "<title> (<w> x <h>)" of the current region.
  std::string InfoText() const;

  const std::vector<BYTE>& Source() const { return m_source; }
  std::vector<BYTE>& Display() { return m_display; }

  // The current region's rows of the display picture; padded: each row
  // filled up to a multiple of 4 bytes.
  std::vector<BYTE> Crop(bool padded) const;
  // A packed device-independent bitmap of the region: BITMAPINFOHEADER
  // (top-down: negative height, 24 bits) and the padded rows.
  std::vector<BYTE> ClipboardDib() const;

  // Saves the region by the path's extension ("bmp" or "jpg", any letter
  // case; a path without "." or another extension writes nothing) and
  // stamps it. False when nothing was written or the stamp failed.
  bool SaveImage(const std::string& path) const;
  // A file name to offer the user: the title's letters and digits (each
  // run of others one "_") and the capture time as YYYYMMDD_HHMMSS, then
  // "." and extension (no time before 1970); "snapshot" stands for an
  // empty title.
  std::string SuggestedFileName(const std::string& extension) const;
  // Stamps a saved file: 78 bytes appended to a BMP, an APP1 block of
  // length field 16 in a JPEG; another extension leaves the file as it is.
  static bool AppendSnapshotDigest(const std::string& path, const std::string& extension,
                                   const clientkit::CDateTime& capture, const std::string& label);

 private:
  int m_nWidth = 0;
  int m_nHeight = 0;
  std::vector<BYTE> m_source;
  std::vector<BYTE> m_display;
  std::string m_strTitle;
  float m_zoom[3] = {0.0f, 0.0f, 1.0f};
  std::string m_strCameraName;
  clientkit::CDateTime m_tCapture;
  SnapRect m_rcRegion;
};

// A packed DIB as the clipboard takes it, turned into the desktop
// services' picture (false for a block that is no top-down 24-bit DIB).
bool SetClipboardDib(const std::vector<BYTE>& dib);

}  // namespace clientkit
