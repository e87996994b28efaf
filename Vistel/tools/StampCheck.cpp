// vistel-stampcheck: tells whether saved snapshots and exported images carry
// an intact authenticity stamp. One line per file; exit 0 when every file
// checks, 1 when one does not, 2 when one cannot be read.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "clientkit/res/ImageStamp.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s FILE...\n", argv[0]);
    return 2;
  }
  int result = 0;
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      printf("%s: cannot read\n", argv[i]);
      result = 2;
      continue;
    }
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const clientkit::StampCheck c = clientkit::CheckImageStamp(content);
    const char* kind = c.kind == clientkit::StampKind::kJpeg ? "JPEG" : c.kind == clientkit::StampKind::kBmp ? "BMP" : "";
    if (c.kind == clientkit::StampKind::kNone || !c.found) {
      printf("%s: no stamp%s%s\n", argv[i], *kind ? " in this " : "", kind);
      if (result == 0) result = 1;
      continue;
    }
    printf("%s: %s %s time %s label \"%s\" digest %s", argv[i], c.valid ? "OK" : "ALTERED", kind, c.time.c_str(),
           c.label.c_str(), c.stored.c_str());
    if (c.kind == clientkit::StampKind::kJpeg) printf(" app1 %u", static_cast<unsigned>(c.app1Length));
    if (!c.valid) printf(" (computed %s)", c.computed.c_str());
    printf("\n");
    if (!c.valid && result == 0) result = 1;
  }
  return result;
}
