// A test of the record database has a data folder of its own, which is
// also its current directory: "FileRecord.mdb" and "dberr.log" live there,
// in the control's data folder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "Replon/recorddb/FileRecordQuery.h"
#include "Replon/recorddb/MdbConnection.h"
#include "clientkit/tests/support/TempFolder.h"
#include "support/TestRoot.h"

namespace recorddbtest {

class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
    m_oldCwd = cwd;
    ASSERT_FALSE(m_dir.Path().empty());
    const char* data = getenv("XDG_DATA_HOME");
    m_oldData = data != nullptr ? data : "";
    setenv("XDG_DATA_HOME", m_dir.Path().c_str(), 1);
    m_data = replon::ControlDataFolder();
    ASSERT_FALSE(m_data.empty());
    ASSERT_EQ(0, chdir(m_data.c_str()));
  }
  void TearDown() override {
    EXPECT_EQ(0, chdir(m_oldCwd.c_str()));
    setenv("XDG_DATA_HOME", m_oldData.c_str(), 1);
  }

  // The control's data folder (no trailing "/").
  std::string Dir() const { return m_data.substr(0, m_data.size() - 1); }

  // Runs statements through the sqlite3 tool on file (relative to the
  // temporary directory); its output.
  static std::string Sqlite(const std::string& file, const std::string& input) {
    const std::string script = file + ".input";
    vigiltest::WriteFile(script, input + "\n");
    std::string out;
    vigiltest::RunCommand("sqlite3 -batch '" + file + "' < '" + script + "' 2>&1", &out);
    unlink(script.c_str());
    return out;
  }

  // "FileRecord.mdb" with our tables and the given statements.
  static void MakeRecordDb(const std::string& inserts, const std::string& file = replon::kFileRecordFile) {
    ASSERT_EQ("", Sqlite(file, std::string(replon::kFileRecordSchema) + inserts));
  }

  // A Record row: the columns the reader takes, in table order.
  static std::string Row(int id, const std::string& name, int pathId, int camera, int sub, const std::string& start,
                         int startMs, const std::string& end, int endMs) {
    return "INSERT INTO Record VALUES(" + std::to_string(id) + ",'" + name + "'," + std::to_string(pathId) + "," +
           std::to_string(camera) + "," + std::to_string(sub) + ",30,'" + start + "'," + std::to_string(startMs) +
           ",'" + end + "'," + std::to_string(endMs) + ",1,60,1000,1800,0,0,0,0);";
  }

  static std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    std::string all = vigiltest::ReadFile("dberr.log");
    size_t at = 0;
    while (at < all.size()) {
      size_t nl = all.find('\n', at);
      if (nl == std::string::npos) nl = all.size();
      lines.push_back(all.substr(at, nl - at));
      at = nl + 1;
    }
    return lines;
  }

 private:
  clienttest::CTempFolder m_dir{"recorddb"};
  std::string m_oldCwd, m_oldData, m_data;
};

}  // namespace recorddbtest
