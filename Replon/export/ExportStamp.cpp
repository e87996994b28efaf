#include "Replon/export/ExportStamp.h"

#include <stdio.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "base/AtomicFile.h"
#include "clientkit/res/ImageStamp.h"
#include "clientkit/res/NameText.h"

namespace replon {

using clientkit::EndsWith;

const char kDefaultStampLabel[] = "Vigil player export: stamped by the recorder kit";
static_assert(sizeof kDefaultStampLabel == clientkit::kStampLabelSize + 1, "the default label is 48 characters");

namespace {

constexpr int kAttempts = 10;
constexpr DWORD kPauseMs = 100;

std::string Label(const std::optional<std::string>& label) {
  return clientkit::StampLabel(label ? *label : std::string(kDefaultStampLabel));
}

}  // namespace

bool AppendImageDigest(const std::string& path, const std::string& extension, const clientkit::CDateTime& time,
                       const std::optional<std::string>& label, const StampPause& pause) {
  const std::string timeText = clientkit::StampTimeText(time);
  const std::string block = Label(label);
  const clientkit::StampKind kind = clientkit::StampKindOfExtension(extension);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      if (attempt + 1 < kAttempts) pause(kPauseMs);
      continue;
    }
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) continue;
    in.close();
    if (kind == clientkit::StampKind::kNone) return true;
    std::string stamped;
    if (!clientkit::StampImage(content, kind, timeText, block, clientkit::kExportApp1Length, stamped)) return false;
    // Replaced whole, so a failed write leaves the picture as it was.
    if (QvWriteFileAtomic(path, stamped)) return true;
  }
  return false;
}

bool AppendVideoDigest(const std::string& path, const clientkit::CDateTime& start, const clientkit::CDateTime& end,
                       const std::optional<std::string>& label, const StampPause& pause) {
  clientkit::StampKind kind;
  if (EndsWith(path, ".avi")) {
    kind = clientkit::StampKind::kAvi;
  } else if (EndsWith(path, ".asf")) {
    kind = clientkit::StampKind::kAsf;
  } else {
    return false;
  }
  std::string block(clientkit::kStampDigestSize, '\0');
  block += clientkit::StampTimeText(start) + clientkit::StampTimeText(end) + Label(label);

  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (attempt > 0) pause(kPauseMs);
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) continue;
    std::string head(clientkit::kVideoStampSearch, '\0');
    head.resize(fread(&head[0], 1, head.size(), f));
    const std::vector<size_t> places =
        clientkit::VideoStampPlaces(reinterpret_cast<const BYTE*>(head.data()), head.size(), kind);
    // The block must end before byte 4096 and inside the file.
    if (places.empty() || places.back() + block.size() >= clientkit::kVideoStampSearch ||
        places.back() + block.size() > head.size()) {
      fclose(f);
      return false;
    }
    const size_t at = places.back();
    head.replace(at, block.size(), block);
    BYTE digest[clientkit::kStampDigestSize];
    const bool read = clientkit::VideoStampDigest(
        head, places,
        [f](BYTE* p, size_t n) -> long {
          const size_t got = fread(p, 1, n, f);
          return got == 0 && ferror(f) ? -1 : static_cast<long>(got);
        },
        digest);
    fclose(f);
    if (!read) continue;
    memcpy(&block[0], digest, sizeof digest);
    f = fopen(path.c_str(), "r+b");
    if (!f) continue;
    const bool written =
        fseek(f, static_cast<long>(at), SEEK_SET) == 0 && fwrite(block.data(), 1, block.size(), f) == block.size();
    // A failed write or close is a stamp that may not be on disk.
    if (fclose(f) == 0 && written) return true;
  }
  return false;
}

}  // namespace replon
