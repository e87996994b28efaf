#include "IPCamNAS/Vivotek/VivoEmbeddedInfo.h"

#include <cstring>

#include "base/QvAssert.h"
#include "base/QvBitstreamParser.h"

BOOL vivoExtractAppHeaderFromJPEG(const unsigned char* jpeg, int size, unsigned short marker, unsigned char* out,
                                  int outSize, int& outLength) {
  if (out != nullptr && outSize > 0) memset(out, 0, static_cast<size_t>(outSize));
  outLength = 0;
  if (jpeg == nullptr || size < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) {
    QV_ASSERT_FAILF("not a JPEG picture");
    return FALSE;
  }
  int pos = 2;
  while (pos + 4 <= size) {
    unsigned short m = static_cast<unsigned short>(jpeg[pos] << 8 | jpeg[pos + 1]);
    if (m == 0xFFD9) return FALSE;
    if (jpeg[pos] != 0xFF || jpeg[pos + 1] == 0) {
      QV_ASSERT_FAILF("no marker at %d", pos);
      // Look on for the next marker.
      ++pos;
      while (pos + 1 < size && !(jpeg[pos] == 0xFF && jpeg[pos + 1] != 0)) ++pos;
      continue;
    }
    int length = jpeg[pos + 2] << 8 | jpeg[pos + 3];
    if (m == marker) {
      outLength = length - 2;
      if (length < 2 || outLength > outSize || out == nullptr) return FALSE;
      if (pos + 2 + length > size) return FALSE;
      memcpy(out, jpeg + pos + 4, static_cast<size_t>(outLength));
      return TRUE;
    }
    if (length < 2) return FALSE;
    pos += 2 + length;
    if (m == 0xFFDA) {
      if (length != 12) QV_ASSERT_FAILF("scan header of %d bytes", length);
      // Entropy-coded data: a marker is an FF not followed by a stuffed 00.
      while (pos + 1 < size && !(jpeg[pos] == 0xFF && jpeg[pos + 1] != 0)) ++pos;
    }
  }
  return FALSE;
}

namespace {

// Reads the three motion windows; *windows gets the windows present.
int ReadWindows(CQvBitParser& bits, int* windows) {
  int motion = 0;
  *windows = 0;
  for (int w = 0; w < 3; ++w) {
    if (bits.GetBits(1) == 0) continue;
    ++*windows;
    motion |= static_cast<int>(bits.GetBits(1));
    unsigned percentage = bits.GetBits(7);
    if (percentage > 100) QV_ASSERT_FAILF("motion percentage %u", percentage);
    for (int i = 0; i < 4; ++i) bits.GetBits(10);
  }
  bits.GetBits(1);
  return motion;
}

bool LengthOk(int length) {
  if (length >= 4 && length <= 61) return true;
  QV_ASSERT_FAILF("user data of %d bytes", length);
  return false;
}

// Motion from the windows; with outputs, the video server's trailer too.
void AnalyseUserData(const unsigned char* userData, int length, int& motion, unsigned long* outputs) {
  motion = 0;
  if (userData == nullptr || !LengthOk(length)) return;
  CQvBitParser bits;
  bits.Create(userData, length);
  int windows = 0;
  motion = ReadWindows(bits, &windows);
  if (outputs == nullptr) return;
  // The trailer follows in whole bytes; reading past the end gives 0.
  int remaining = length - 6 * windows;
  auto next = [&]() -> unsigned {
    --remaining;
    return bits.GetByte();
  };
  while (remaining > 0) {
    if (next() != 0x12) continue;
    unsigned a = next();
    if (a < 1 || a > 127) return;
    unsigned b = next();
    if (b < 1 || b > 255) return;
    for (int i = 0; i < 4; ++i) *outputs |= static_cast<unsigned long>(next()) << (8 * i);
    return;
  }
}

}  // namespace

void vivoAnalysisUserData(const unsigned char* userData, int length, int& motion) {
  AnalyseUserData(userData, length, motion, nullptr);
}

void vivoAnalysisUserData_8KVS(const unsigned char* userData, int length, int& motion, unsigned long& outputs) {
  AnalyseUserData(userData, length, motion, &outputs);
}

DWORD vivoStatusInputs(const unsigned char* e, bool eightInputs) {
  DWORD inputs = e[8] & 0x0F;
  if (eightInputs) {
    if (e[11] & 0x20) inputs |= 1u << 4;
    if (e[11] & 0x40) inputs |= 1u << 5;
    if (e[11] & 0x80) inputs |= 1u << 6;
    if (e[10] & 0x01) inputs |= 1u << 7;
  }
  return inputs;
}

DWORD vivoStatusOutputs(const unsigned char* e) {
  DWORD outputs = 0;
  if (e[10] & 0x40) outputs |= 1u << 0;
  if (e[10] & 0x80) outputs |= 1u << 1;
  if (e[10] & 0x04) outputs |= 1u << 2;
  if (e[10] & 0x08) outputs |= 1u << 3;
  return outputs;
}
