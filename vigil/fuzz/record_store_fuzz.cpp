// A day folder of the record store as its readers find it after a crash:
// the day index lines, the record.log operation lines (torn last lines,
// garbage, lines of other channels and days) and the files they name, read
// by the line readers and the store checker.
//
// Input: the day index (16-bit length prefix), record.log (16-bit length
// prefix), then a record file that the index may name.
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "record/RecordStoreCheck.h"
#include "record/RecordingHelper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 300000) return 0;
  vigilfuzz::CFuzzInput in(data, size);
  const std::string root = vigilfuzz::SandboxRoot() + "/store";
  const std::string day = root + "/20260101";
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  std::filesystem::create_directories(day + "/C00000/10", ec);
  vigilfuzz::WriteWholeFile(day + "/C00000.rcd", in.Chunk());
  vigilfuzz::WriteWholeFile(day + "/record.log", in.Chunk());
  vigilfuzz::WriteWholeFile(day + "/C00000/10/C00000A20260101100000000.dat", in.Rest());

  std::vector<RcdEntry> index;
  int bad = 0;
  ReadDayIndex((day + "/C00000.rcd").c_str(), index, &bad);
  std::vector<RecordLogEntry> ops;
  ReadRecordLog((day + "/record.log").c_str(), ops, &bad);
  RecordCheckOptions options;
  options.orphans = true;
  std::vector<std::string> findings;
  CheckRecordStore(root.c_str(), options, findings);
  return 0;
}
