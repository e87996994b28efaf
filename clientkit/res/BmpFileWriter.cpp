#include "clientkit/res/BmpFileWriter.h"

#include <stdio.h>

namespace clientkit {

namespace {

bool Put16(FILE* f, uint16_t v) {
  const BYTE b[2] = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8)};
  return fwrite(b, 1, 2, f) == 2;
}

bool Put32(FILE* f, uint32_t v) {
  const BYTE b[4] = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
                     static_cast<BYTE>(v >> 24)};
  return fwrite(b, 1, 4, f) == 4;
}

}  // namespace

void BmpFileWriter::SaveBmp(const std::string& fileName, const BYTE* buffer, int width, int height) {
  m_status = "OK";
  // A negative size would make the header lie about the rows written.
  if (!buffer || width <= 0 || height <= 0) {
    m_status = "Nothing to write";
    return;
  }
  FILE* f = fopen(fileName.c_str(), "wb");
  if (!f) {
    m_status = "Can't open file for writing";
    return;
  }
  const uint32_t rowBytes = ((static_cast<uint32_t>(width) * 24 + 31) / 32) * 4;
  const uint32_t pixelBytes = static_cast<uint32_t>(width) * 3;
  bool ok =
      fwrite("BM", 1, 2, f) == 2 && Put32(f, rowBytes * height + 54) && Put16(f, 0) && Put16(f, 0) && Put32(f, 54);
  ok = ok && Put32(f, 40) && Put32(f, width) && Put32(f, height) && Put16(f, 1) && Put16(f, 24);
  for (int i = 0; ok && i < 6; ++i) ok = Put32(f, 0);
  for (int y = 0; ok && y < height; ++y) {
    if (fwrite(buffer + static_cast<size_t>(y) * pixelBytes, 1, pixelBytes, f) != pixelBytes) {
      m_status = "fwrite error\nGiving up";
      break;
    }
    for (uint32_t pad = pixelBytes; pad < rowBytes; ++pad) fputc(0, f);
  }
  if (!ok && m_status == "OK") m_status = "fwrite error\nGiving up";
  fclose(f);
}

}  // namespace clientkit
