// CImageEnc: a picture buffer of 3 bytes per pixel (blue, green, red; rows
// top to bottom) that saves itself as a 24-bit BMP or a JPEG file of
// quality 100. Saving converts the buffer in place, so a buffer is saved
// once.
//
// Not thread-safe; one owner.
#pragma once

#include <string>

#include "base/Types.h"

namespace clientkit {

class CImageEnc {
 public:
  CImageEnc() = default;
  virtual ~CImageEnc();
  CImageEnc(const CImageEnc&) = delete;
  CImageEnc& operator=(const CImageEnc&) = delete;

  // A buffer of width x height x 3 bytes, contents undefined; null (and an
  // empty picture) for a size that is not positive or does not fit.
  BYTE* Allocate(int width, int height);
  // Copies the buffer's size in bytes from source.
  void CopyFrom(const BYTE* source);
  void Reset();

  // format "BMP" or "JPG" in any letter case; false for another format,
  // an empty picture or a file that was not written.
  bool Save(const std::string& path, const std::string& format);

  BYTE* Buffer() const { return m_pBuffer; }
  int Width() const { return m_nWidth; }
  int Height() const { return m_nHeight; }
  size_t Size() const { return m_nSize; }

 private:
  BYTE* m_pBuffer = nullptr;
  size_t m_nSize = 0;
  int m_nWidth = 0;
  int m_nHeight = 0;
};

}  // namespace clientkit
