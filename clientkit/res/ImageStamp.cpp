/*
 * Builds, appends and checks the digest stamp of BMP and JPEG content. AppendImageStamp reads the
 * file, brings time and label to their fixed sizes and has StampImage lay out the block, hash the
 * result with StampDigest and put the digest in. CheckImageStamp locates the block by counting
 * back from the end, hashes again and compares. The two agree because StampDigest replaces the
 * digest field by zeros, whatever it holds.
 */
#include "clientkit/res/ImageStamp.h"

#include <stdio.h>
#include <strings.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "base/AtomicFile.h"
#include "base/QvMD5.h"

namespace clientkit {

namespace {

// Where char is signed, the byte FF reads as -1 and would never equal 0xFF, hence the casts.
bool IsJpeg(const std::string& c) {
  return c.size() >= 2 && static_cast<BYTE>(c[0]) == 0xFF && static_cast<BYTE>(c[1]) == 0xD8;
}

bool IsBmp(const std::string& c) { return c.size() >= 2 && c[0] == 'B' && c[1] == 'M'; }

bool EndsWithEoi(const std::string& c) {
  return c.size() >= 2 && static_cast<BYTE>(c[c.size() - 2]) == 0xFF && static_cast<BYTE>(c[c.size() - 1]) == 0xD9;
}

}  // namespace

std::string StampHex(const BYTE* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

StampKind StampKindOfExtension(const std::string& extension) {
  if (strcasecmp(extension.c_str(), "BMP") == 0) return StampKind::kBmp;
  if (strcasecmp(extension.c_str(), "JPG") == 0) return StampKind::kJpeg;
  return StampKind::kNone;
}

std::string StampTimeText(const ::CDateTime& time) {
  char text[64];
  snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", time.GetYear(), time.GetMonth(), time.GetDay(),
           time.GetHour(), time.GetMinute(), time.GetSecond());
  std::string s(text);
  // StampImage refuses any other length. An invalid time prints as "-001-1-1-1-1-1", which also
  // has 14 characters.
  s.resize(kStampTimeSize, '\0');
  return s;
}

std::string StampLabel(const std::string& text) {
  std::string label = text.substr(0, kStampLabelSize);
  label.resize(kStampLabelSize, '\0');
  return label;
}

void StampDigest(const BYTE* data, size_t size, size_t digestAt, BYTE digest[kStampDigestSize]) {
  static const BYTE zeros[kStampDigestSize] = {};
  qv::MD5_CTX ctx;
  qv::MD5::MD5Init(&ctx);
  // MD5Update takes 32-bit lengths; files are fed in pieces.
  auto feed = [&ctx](const BYTE* p, size_t n) {
    while (n > 0) {
      const unsigned piece = n > (1u << 30) ? (1u << 30) : static_cast<unsigned>(n);
      qv::MD5::MD5Update(&ctx, p, piece);
      p += piece;
      n -= piece;
    }
  };
  feed(data, digestAt);
  feed(zeros, kStampDigestSize);
  // The subtraction is unsigned and would wrap to a huge length if the digest field reached past
  // the end, so the caller has to check the size first.
  feed(data + digestAt + kStampDigestSize, size - digestAt - kStampDigestSize);
  qv::MD5::MD5Final(digest, &ctx);
}

bool StampImage(const std::string& content, StampKind kind, const std::string& timeText, const std::string& label,
                uint16_t app1Length, std::string& out) {
  if (timeText.size() != kStampTimeSize || label.size() != kStampLabelSize) return false;
  std::string stamped;
  size_t digestAt = 0;
  const std::string block = std::string(kStampDigestSize, '\0') + timeText + label;
  if (kind == StampKind::kBmp) {
    digestAt = content.size();
    stamped = content + block;
  } else if (kind == StampKind::kJpeg) {
    if (!EndsWithEoi(content)) return false;
    stamped.assign(content, 0, content.size() - 2);
    stamped += "\xFF\xE1";
    // JPEG segment lengths are stored high byte first: 78 is written as 00 4E, 16 as 00 10.
    stamped += static_cast<char>(app1Length >> 8);
    stamped += static_cast<char>(app1Length & 0xFF);
    // Without its end marker a 1000-byte JPEG has 998 bytes; marker and length take 4 more, so its
    // digest starts at 1002.
    digestAt = stamped.size();
    stamped += block;
    stamped += "\xFF\xD9";
  } else {
    return false;
  }
  BYTE digest[kStampDigestSize];
  StampDigest(reinterpret_cast<const BYTE*>(stamped.data()), stamped.size(), digestAt, digest);
  memcpy(&stamped[digestAt], digest, kStampDigestSize);
  out.swap(stamped);
  return true;
}

bool AppendImageStamp(const std::string& path, StampKind kind, const ::CDateTime& time, const std::string& label,
                      uint16_t app1Length) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  in.close();
  // Tested after the read, so an unreadable path fails for kNone too.
  if (kind == StampKind::kNone) return true;
  // A saved snapshot's header counts the block after its pixels: readers
  // that hold a BMP to its file size (ImageMagick) refuse a longer file,
  // the others pass the bytes by. Set before the digest, which covers it.
  if (kind == StampKind::kBmp && IsBmp(content) && content.size() >= 6) {
    // The header keeps the file size at offsets 2 to 5, low byte first. A picture of 1000 bytes
    // gets 1078, stored as 36 04 00 00.
    const uint32_t size = static_cast<uint32_t>(content.size() + kStampBlockSize);
    for (size_t i = 0; i < 4; ++i) content[2 + i] = static_cast<char>(size >> (8 * i) & 0xFF);
  }
  std::string stamped;
  if (!StampImage(content, kind, StampTimeText(time), StampLabel(label), app1Length, stamped)) return false;
  return QvWriteFileAtomic(path, stamped);
}

size_t JpegStampAt(const std::string& content) {
  // SOI, then the APP1 marker and length, the block and EOI at the end.
  if (!IsJpeg(content) || content.size() < 2 + kJpegStampTail || !EndsWithEoi(content)) return std::string::npos;
  // The place follows from the file's end alone. The segment's length field is not consulted,
  // since the same 78-byte block may carry 16 there. In a 1082-byte file the marker has to stand
  // at 998.
  const size_t app1 = content.size() - kJpegStampTail;
  if (static_cast<BYTE>(content[app1]) != 0xFF || static_cast<BYTE>(content[app1 + 1]) != 0xE1)
    return std::string::npos;
  return app1;
}

StampCheck CheckImageStamp(const std::string& content) {
  StampCheck r;
  size_t digestAt = 0;
  if (IsJpeg(content)) {
    r.kind = StampKind::kJpeg;
    const size_t app1 = JpegStampAt(content);
    // The kind stays set although found is false, which tells a picture without a stamp from
    // content of another type.
    if (app1 == std::string::npos) return r;
    r.app1Length =
        static_cast<uint16_t>((static_cast<BYTE>(content[app1 + 2]) << 8) | static_cast<BYTE>(content[app1 + 3]));
    digestAt = app1 + 4;
  } else if (IsBmp(content)) {
    r.kind = StampKind::kBmp;
    // The 54-byte header at least comes before the block.
    if (content.size() < 54 + kStampBlockSize) return r;
    digestAt = content.size() - kStampBlockSize;
  } else {
    return r;
  }
  // For a BMP this means only that the file has at least 132 bytes: its last 78 are taken as the
  // block, and valid alone tells whether they are one.
  r.found = true;
  const BYTE* data = reinterpret_cast<const BYTE*>(content.data());
  BYTE digest[kStampDigestSize];
  StampDigest(data, content.size(), digestAt, digest);
  r.stored = StampHex(data + digestAt, kStampDigestSize);
  r.computed = StampHex(digest, kStampDigestSize);
  r.valid = r.stored == r.computed;
  r.time.assign(content, digestAt + kStampDigestSize, kStampTimeSize);
  const std::string label(content, digestAt + kStampDigestSize + kStampTimeSize, kStampLabelSize);
  // A label filling all 48 bytes has no zero; find then returns npos and substr keeps the whole
  // text.
  r.label = label.substr(0, label.find('\0'));
  return r;
}

}  // namespace clientkit
