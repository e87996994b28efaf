// The plain driver of a fuzz target: runs each input file (or every file of
// each folder, in name order) through LLVMFuzzerTestOneInput once. It lets
// the corpora and kept findings be replayed by a compiler without libFuzzer;
// a failure shows as a sanitizer report or an abort, as under libFuzzer.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

// An input slower than this is named, as libFuzzer's -timeout would.
constexpr double kSlowSeconds = 5.0;

bool RunFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A copy of its own, so an overread past the end shows under AddressSanitizer.
  std::vector<uint8_t> exact(bytes);
  auto start = std::chrono::steady_clock::now();
  LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (took > kSlowSeconds) fprintf(stderr, "slow input (%.1f s): %s\n", took, path.c_str());
  return took <= kSlowSeconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  size_t runs = 0;
  bool ok = true;
  for (int i = 1; i < argc; ++i) {
    std::filesystem::path arg(argv[i]);
    std::error_code ec;
    if (std::filesystem::is_directory(arg, ec)) {
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::directory_iterator(arg)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
      std::sort(files.begin(), files.end());
      for (const auto& f : files) {
        ok = RunFile(f) && ok;
        ++runs;
      }
    } else if (std::filesystem::exists(arg, ec)) {
      ok = RunFile(arg) && ok;
      ++runs;
    }
    // A folder that does not exist yet (no finding kept) is no failure.
  }
  printf("%s: ran %zu inputs\n", argv[0], runs);
  // No input at all means a misnamed corpus, not a clean run.
  return ok && runs > 0 ? 0 : 1;
}
