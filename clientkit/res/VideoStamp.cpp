// The clip stamp's place and digest, and the checker over files of any kind.
#include <stdio.h>

#include <algorithm>
#include <cstring>

#include "base/QvMD5.h"
#include "clientkit/res/ImageStamp.h"

namespace clientkit {

const BYTE kAsfHeaderObject[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                   0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const BYTE kAsfPaddingObject[16] = {0x74, 0xD4, 0x06, 0x18, 0xDF, 0xCA, 0x09, 0x45,
                                    0xA4, 0xBA, 0x9A, 0xAB, 0xCB, 0x96, 0xAA, 0xE8};

namespace {

// Bytes 4 to 7 of a RIFF file hold its size, so they are left out of the comparison. The length
// checks come first because a short file gives a short head.
StampKind KindOfHead(const std::string& head) {
  if (head.size() >= 12 && head.compare(0, 4, "RIFF") == 0 && head.compare(8, 4, "AVI ") == 0) return StampKind::kAvi;
  if (head.size() >= 16 && memcmp(head.data(), kAsfHeaderObject, 16) == 0) return StampKind::kAsf;
  return StampKind::kNone;
}

}  // namespace

// Returns offsets into head, in rising order, of the room just behind each marker's header. A
// "JUNK" at 100 gives place 108.
std::vector<size_t> VideoStampPlaces(const BYTE* head, size_t size, StampKind kind, bool stamped) {
  const BYTE* marker = nullptr;
  size_t markerSize = 0, skip = 0;
  if (kind == StampKind::kAvi) {
    marker = reinterpret_cast<const BYTE*>("JUNK");
    markerSize = 4;
    skip = 8;  // the chunk's id and size
  } else if (kind == StampKind::kAsf) {
    marker = kAsfPaddingObject;
    markerSize = 16;
    skip = 24;  // the object's id and 64-bit size
  }
  std::vector<size_t> places;
  if (!marker) return places;
  size = std::min(size, kVideoStampSearch);
  for (size_t i = 0; i + markerSize <= size; ++i) {
    if (memcmp(head + i, marker, markerSize) != 0) continue;
    // In a stamped file the block's own bytes could happen to match the marker, so matches inside
    // the last accepted block are passed over.
    if (stamped && !places.empty() && i >= places.back() && i < places.back() + kVideoStampBlockSize) continue;
    places.push_back(i + skip);
  }
  return places;
}

// The digest cannot cover itself, so its field is zeroed at each place in a copy of head before
// hashing. read must go on exactly where head ends, and returns 0 at the end or a negative number
// on failure; digest is then left unwritten.
bool VideoStampDigest(const std::string& head, const std::vector<size_t>& places,
                      const std::function<long(BYTE*, size_t)>& read, BYTE digest[kStampDigestSize]) {
  std::string first = head;
  for (size_t at : places) {
    if (at < first.size()) memset(&first[at], 0, std::min(kStampDigestSize, first.size() - at));
  }
  qv::MD5_CTX ctx;
  qv::MD5::MD5Init(&ctx);
  qv::MD5::MD5Update(&ctx, reinterpret_cast<const BYTE*>(first.data()), static_cast<unsigned>(first.size()));
  BYTE buf[1 << 16];
  for (;;) {
    const long got = read(buf, sizeof buf);
    if (got < 0) return false;
    if (got == 0) break;
    qv::MD5::MD5Update(&ctx, buf, static_cast<unsigned>(got));
  }
  qv::MD5::MD5Final(digest, &ctx);
  return true;
}

// False means the file could not be opened or read. A readable video without a stamp returns true
// with result.found not set here.
bool CheckFileStamp(const std::string& path, StampCheck& result) {
  result = StampCheck();
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  std::string head(kVideoStampSearch, '\0');
  // Shrinks head to the bytes really read, so a short file is not hashed with padding.
  head.resize(fread(&head[0], 1, head.size(), f));
  const auto read = [f](BYTE* p, size_t n) -> long {
    const size_t got = fread(p, 1, n, f);
    // fread gives 0 both at the end and on an error; ferror tells them apart.
    return got == 0 && ferror(f) ? -1 : static_cast<long>(got);
  };
  const StampKind kind = KindOfHead(head);
  if (kind == StampKind::kNone) {
    // Other files are read whole into memory, as CheckImageStamp takes the complete content.
    std::string content = head;
    BYTE buf[1 << 16];
    long got;
    while ((got = read(buf, sizeof buf)) > 0) content.append(reinterpret_cast<char*>(buf), got);
    fclose(f);
    if (got < 0) return false;
    result = CheckImageStamp(content);
    return true;
  }
  result.kind = kind;
  const std::vector<size_t> places =
      VideoStampPlaces(reinterpret_cast<const BYTE*>(head.data()), head.size(), kind, true);
  // The last place holds the stamp, and its block must lie entirely within head because the fields
  // below are read from there.
  if (places.empty() || places.back() + kVideoStampBlockSize > head.size()) return fclose(f), true;
  const size_t at = places.back();
  // Reserved room never stamped holds zeros where the start time goes.
  if (head.find('\0', at + kStampDigestSize) < at + kStampDigestSize + kStampTimeSize) return fclose(f), true;
  BYTE digest[kStampDigestSize];
  const bool ok = VideoStampDigest(head, places, read, digest);
  fclose(f);
  if (!ok) return false;
  result.found = true;
  result.stored = StampHex(reinterpret_cast<const BYTE*>(head.data()) + at, kStampDigestSize);
  result.computed = StampHex(digest, kStampDigestSize);
  result.valid = result.stored == result.computed;
  // The block holds the digest, start time, end time and label in that order, without gaps.
  result.time.assign(head, at + kStampDigestSize, kStampTimeSize);
  result.endTime.assign(head, at + kStampDigestSize + kStampTimeSize, kStampTimeSize);
  const std::string label(head, at + kStampDigestSize + 2 * kStampTimeSize, kStampLabelSize);
  // A label that fills its field has no zero; find then gives npos and substr keeps it all.
  result.label = label.substr(0, label.find('\0'));
  return true;
}

}  // namespace clientkit
