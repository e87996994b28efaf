// recordcheck: checks record stores and record files.
//   recordcheck [--orphans] <store root or .dat file>...
// Prints one line per finding, "<path>: invariant N: <what>", N the number
// of the invariant it breaks in vigil/src/record/README.md; exit status 0
// only when everything is clean, 1 when there were findings, 2 for a usage
// error. Record files no index line names are findings; --orphans adds
// those written in the last two minutes, which a running recorder may
// still hold open.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "record/RecordStoreCheck.h"

int main(int argc, char** argv) {
  RecordCheckOptions options;
  std::vector<const char*> targets;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--orphans") == 0) options.orphans = true;
    else targets.push_back(argv[i]);
  }
  if (targets.empty()) {
    fprintf(stderr, "usage: %s [--orphans] <store root or .dat file>...\n", argv[0]);
    return 2;
  }
  std::vector<std::string> findings;
  for (const char* target : targets) {
    const size_t len = strlen(target);
    if (len > 4 && strcmp(target + len - 4, ".dat") == 0) CheckRecordFile(target, findings);
    else CheckRecordStore(target, options, findings);
  }
  for (const std::string& f : findings) printf("%s\n", f.c_str());
  return findings.empty() ? 0 : 1;
}
