// vistel-stampcheck: tells whether saved snapshots, exported images and
// exported clips (AVI, ASF) carry an intact authenticity stamp. One line per
// file; exit 0 when every file checks, 1 when one does not, 2 when one
// cannot be read.
#include <cstdio>
#include <string>

#include "clientkit/res/ImageStamp.h"

namespace {

const char* KindName(clientkit::StampKind kind) {
  switch (kind) {
    case clientkit::StampKind::kJpeg: return "JPEG";
    case clientkit::StampKind::kBmp: return "BMP";
    case clientkit::StampKind::kAvi: return "AVI";
    case clientkit::StampKind::kAsf: return "ASF";
    case clientkit::StampKind::kNone: break;
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s FILE...\n", argv[0]);
    return 2;
  }
  int result = 0;
  for (int i = 1; i < argc; ++i) {
    clientkit::StampCheck c;
    if (!clientkit::CheckFileStamp(argv[i], c)) {
      printf("%s: cannot read\n", argv[i]);
      result = 2;
      continue;
    }
    const char* kind = KindName(c.kind);
    if (c.kind == clientkit::StampKind::kNone || !c.found) {
      printf("%s: no stamp%s%s\n", argv[i], *kind ? " in this " : "", kind);
      if (result == 0) result = 1;
      continue;
    }
    printf("%s: %s %s time %s", argv[i], c.valid ? "OK" : "ALTERED", kind, c.time.c_str());
    if (!c.endTime.empty()) printf(" to %s", c.endTime.c_str());
    printf(" label \"%s\" digest %s", c.label.c_str(), c.stored.c_str());
    if (c.kind == clientkit::StampKind::kJpeg) printf(" app1 %u", static_cast<unsigned>(c.app1Length));
    if (!c.valid) printf(" (computed %s)", c.computed.c_str());
    printf("\n");
    if (!c.valid && result == 0) result = 1;
  }
  return result;
}
