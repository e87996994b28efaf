#include "Replon/recorddb/BackupFiles.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "clientkit/res/NameText.h"

namespace replon {

using clientkit::Lower;

namespace fs = std::filesystem;

namespace {

bool IsRecordName(const fs::path& p) {
  const std::string ext = Lower(p.extension().string());
  return ext == ".dat" || ext == ".264";
}

}  // namespace

bool IsBackupIndex(const std::string& path) {
  const fs::path p(path);
  return Lower(p.filename().string()) == "record.log" || Lower(p.extension().string()) == ".rcd";
}

std::vector<std::string> BackupRecordFiles(const std::string& indexPath) {
  std::vector<std::string> out;
  if (!IsBackupIndex(indexPath)) return out;
  const fs::path index(indexPath);
  const fs::path day = index.parent_path().empty() ? fs::path(".") : index.parent_path();
  // A camera's index sits beside its folder of the same name.
  const bool oneCamera = Lower(index.extension().string()) == ".rcd";
  const fs::path root = oneCamera ? day / index.stem() : day;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return out;
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    // Day folder, camera folder, hour folder, file: no deeper.
    if (it.depth() > (oneCamera ? 1 : 2)) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file(ec) && IsRecordName(it->path())) out.push_back(it->path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace replon
