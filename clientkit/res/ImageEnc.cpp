/*
 * Owns one pixel buffer that Allocate creates, CopyFrom fills and Save writes out through
 * BmpFileWriter or JpegFile. Allocate begins with Reset, so a refused size leaves an empty
 * picture, on which CopyFrom does nothing and Save returns false.
 */
#include "clientkit/res/ImageEnc.h"

#include <string.h>
#include <strings.h>

#include <limits>
#include <new>

#include "clientkit/res/BmpFileWriter.h"
#include "clientkit/res/JpegFile.h"

namespace clientkit {

CImageEnc::~CImageEnc() { delete[] m_pBuffer; }

BYTE* CImageEnc::Allocate(int width, int height) {
  Reset();
  if (width <= 0 || height <= 0) return nullptr;
  const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
  // Dividing back reveals a product that wrapped in size_t. The int limit then caps the buffer at
  // 2147483647 bytes, so 30000 x 30000 (2700000000) is refused.
  if (size / 3 / static_cast<size_t>(width) != static_cast<size_t>(height) ||
      size > static_cast<size_t>(std::numeric_limits<int>::max()))
    return nullptr;
  m_pBuffer = new (std::nothrow) BYTE[size];
  if (m_pBuffer == nullptr) return nullptr;
  m_nWidth = width;
  m_nHeight = height;
  m_nSize = size;
  return m_pBuffer;
}

void CImageEnc::CopyFrom(const BYTE* source) {
  if (m_pBuffer != nullptr && source != nullptr) memcpy(m_pBuffer, source, m_nSize);
}

void CImageEnc::Reset() {
  delete[] m_pBuffer;
  m_pBuffer = nullptr;
  m_nSize = 0;
  m_nWidth = 0;
  m_nHeight = 0;
}

bool CImageEnc::Save(const std::string& path, const std::string& format) {
  if (m_pBuffer == nullptr) return false;
  const UINT width = static_cast<UINT>(m_nWidth);
  const UINT height = static_cast<UINT>(m_nHeight);
  if (strcasecmp(format.c_str(), "BMP") == 0) {
    JpegFile::FlipVertically(m_pBuffer, width * 3, height);
    BmpFileWriter writer;
    writer.SaveBmp(path, m_pBuffer, m_nWidth, m_nHeight);
    return writer.Status() == "OK";
  }
  if (strcasecmp(format.c_str(), "JPG") == 0) {
    // WriteJpegFile passes colour rows to libjpeg as JCS_RGB, so the blue-first pixels must be
    // turned round before.
    JpegFile::SwapRedBlue(m_pBuffer, width, height);
    return JpegFile::WriteJpegFile(path, m_pBuffer, width, height, TRUE, 100) != FALSE;
  }
  return false;
}

}  // namespace clientkit
