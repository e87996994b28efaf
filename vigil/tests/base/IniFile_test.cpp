#include "base/IniFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/lockfile.h"
#include "support/CpuClock.h"
#include "support/TestRoot.h"

namespace {

using vigiltest::CTestRoot;
using vigiltest::ReadFile;
using vigiltest::WriteFile;

class IniFileTest : public ::testing::Test {
 protected:
  std::string Settings(const std::string& name) { return m_root.Path("/etc/nvr/") + name; }
  std::string Lock(const std::string& name) { return m_root.Path("/var/run/nvr_lock/") + name + ".lck"; }
  // Names of the files in a folder, sorted.
  static std::vector<std::string> Listing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  CTestRoot m_root;
};

TEST_F(IniFileTest, WriterRoundTripIsByteForByte) {
  // The class's own format: live lines start with a blank, commented-out
  // records with their mark; comments, blank lines and order stay.
  const std::string canonical =
      "; top comment\n"
      "\n"
      " [General]\n"
      " Name=front door\n"
      "#Password=old\n"
      " Key = spaced\n"
      " a=b=c\n"
      "\n"
      "# cameras follow\n"
      ";[Disabled]\n"
      " [Camera01]\n"
      " Enable=1\n"
      "; trailing comment\n"
      "\n";
  std::string path = Settings("camera.ini");
  ASSERT_TRUE(WriteFile(path, canonical));
  for (int round = 0; round < 3; round++) {
    CIniFile ini(path.c_str(), INI_MODE_RW);
    ASSERT_TRUE(ini.IsOpened());
    ASSERT_TRUE(ini.FlushToFile());
    EXPECT_EQ(ReadFile(path), canonical) << "round " << round;
  }

  // A hand-written file takes the canonical form once, then stays.
  ASSERT_TRUE(WriteFile(path, "[A]\nx=1"));
  {
    CIniFile ini(path.c_str(), INI_MODE_RW);
    EXPECT_EQ(ini.GetValue("x", "A"), "1");  // a last line without a line feed counts
    ASSERT_TRUE(ini.FlushToFile());
  }
  EXPECT_EQ(ReadFile(path), " [A]\n x=1\n");
  {
    CIniFile ini(path.c_str(), INI_MODE_RW);
    ASSERT_TRUE(ini.FlushToFile());
  }
  EXPECT_EQ(ReadFile(path), " [A]\n x=1\n");
}

TEST_F(IniFileTest, LoadsLinesAsWritten) {
  std::string path = Settings("liveserver.ini");
  ASSERT_TRUE(WriteFile(path,
                        "top=1\n"
                        "[A]\n"
                        "Key = Value\n"
                        "a=b=c\n"
                        "\t#k=5\t\r\n"
                        "n=abc\n"
                        "m=12abc\n"
                        "e=\n"
                        "; note\n"
                        "# more\n"
                        "[B]\n"
                        "y=2\n"));
  CIniFile ini(path.c_str(), INI_MODE_RO);
  ASSERT_TRUE(ini.IsOpened());
  EXPECT_EQ(ini.GetValue("top", ""), "1");
  EXPECT_EQ(ini.GetValue("Key ", "A"), " Value");
  EXPECT_EQ(ini.GetValue("Key", "A"), "");
  EXPECT_EQ(ini.GetValue("a", "A"), "b=c");
  EXPECT_EQ(ini.GetValue("k", "A"), "5");
  EXPECT_EQ(ini.GetRecord("k", "A").at(0).Commented, '#');
  EXPECT_EQ(ini.GetIntValue("n", "A", 7), 0);
  EXPECT_EQ(ini.GetIntValue("m", "A", 7), 12);
  EXPECT_EQ(ini.GetIntValue("e", "A", 7), 7);
  EXPECT_EQ(ini.GetIntValue("missing", "A", 7), 7);
  EXPECT_EQ(ini.GetValue("y", "A"), "");  // sections are exact, case included
  EXPECT_EQ(ini.GetValue("Y", "B"), "");
  EXPECT_EQ(ini.GetValue("y", "B"), "2");
  std::vector<CIniFile::Record> b = ini.GetRecord("", "B");
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].Comments, "; note\n# more\n");
  EXPECT_EQ(ini.GetSectionNames(), (std::vector<std::string>{"A", "B"}));
  std::vector<CIniFile::Record> a = ini.GetSection("A");
  ASSERT_EQ(a.size(), 6u);
  EXPECT_EQ(a[0].Key, "Key ");
  EXPECT_EQ(a[5].Key, "e");
  EXPECT_FALSE(ini.RecordExists("zz", "A"));
  EXPECT_TRUE(ini.RecordExists("k", "A"));
  EXPECT_FALSE(ini.SectionExists("C"));
}

TEST_F(IniFileTest, CutAndUnparsedLinesStayPutAndMoveNoKey) {
  // Lines cut short by a crash or a bad editor: they must neither be lost
  // silently into another record nor pull the keys below into another section.
  std::string path = Settings("email.ini");
  ASSERT_TRUE(WriteFile(path,
                        "[Mail]\n"
                        "Passw\n"
                        "=orphan\n"
                        "#=x\n"
                        "Server=smtp\n"
                        "[Cam\n"
                        "Port=25\n"
                        "\x01\x02junk\x7f\n"));
  {
    CIniFile ini(path.c_str(), INI_MODE_RW);
    ASSERT_TRUE(ini.IsOpened());
    EXPECT_EQ(ini.GetValue("Server", "Mail"), "smtp");
    EXPECT_EQ(ini.GetValue("Port", "Cam"), "25");
    EXPECT_EQ(ini.GetSectionNames(), (std::vector<std::string>{"Mail", "Cam"}));
    EXPECT_EQ(ini.GetRecord("Server", "Mail").at(0).Comments, "Passw\n=orphan\n#=x\n");
    ASSERT_TRUE(ini.FlushToFile());
  }
  std::string once = ReadFile(path);
  EXPECT_EQ(once, " [Mail]\nPassw\n=orphan\n#=x\n Server=smtp\n [Cam]\n Port=25\n\x01\x02junk\x7f\n");
  CIniFile again(path.c_str(), INI_MODE_RW);
  EXPECT_EQ(again.GetValue("Server", "Mail"), "smtp");
  EXPECT_EQ(again.GetValue("Port", "Cam"), "25");
  ASSERT_TRUE(again.FlushToFile());
  EXPECT_EQ(ReadFile(path), once);
}

TEST_F(IniFileTest, SetValuePlacesKeysAndKeepsMarks) {
  std::string path = Settings("schedule.ini");
  ASSERT_TRUE(WriteFile(path, " [A]\n old=1\n#off=0\n\n; about C\n [C]\n c=1\n"));
  CIniFile ini(path.c_str(), INI_MODE_RW);
  ASSERT_TRUE(ini.IsOpened());
  EXPECT_TRUE(ini.SetValue("new", "2", "A"));    // after the section's last key, in the order set,
  EXPECT_TRUE(ini.SetValue("newer", "3", "A"));  // ahead of the lines before the next section
  EXPECT_TRUE(ini.SetValue("k", 42, "B"));       // new section at the end
  EXPECT_TRUE(ini.SetValue("j", 41, "B"));
  EXPECT_TRUE(ini.SetValue("off", -5, "A"));     // stays commented out
  EXPECT_TRUE(ini.SetValue("old", "x=y", "A"));  // value kept whole
  EXPECT_TRUE(ini.SetRecordComments("; why", "old", "A"));
  EXPECT_FALSE(ini.SetRecordComments("x", "none", "A"));
  EXPECT_TRUE(ini.SetSectionComments("# b\n", "B"));
  EXPECT_TRUE(ini.FlushToFile());
  EXPECT_EQ(ReadFile(path),
            " [A]\n; why\n old=x=y\n#off=-5\n new=2\n newer=3\n\n; about C\n [C]\n c=1\n# b\n [B]\n k=42\n j=41\n");

  // A section named twice grows where it is first named, where lookups find it.
  ASSERT_TRUE(WriteFile(path, " [A]\n x=1\n [B]\n [A]\n y=2\n"));
  CIniFile twice(path.c_str(), INI_MODE_RW);
  EXPECT_TRUE(twice.SetValue("z", "3", "A"));
  EXPECT_EQ(twice.GetValue("z", "A"), "3");
  EXPECT_TRUE(twice.FlushToFile());
  EXPECT_EQ(ReadFile(path), " [A]\n x=1\n z=3\n [B]\n [A]\n y=2\n");
}

TEST_F(IniFileTest, EditTable) {
  std::string path = Settings("iobox.ini");
  const std::string start = " [A]\n x=1\n y=2\n [B]\n z=3\n";
  struct Case {
    const char* name;
    bool (*edit)(CIniFile&);
    bool result;
    const char* file;
  };
  const Case cases[] = {
      {"DeleteRecord", [](CIniFile& f) { return f.DeleteRecord("y", "A"); }, true, " [A]\n x=1\n [B]\n z=3\n"},
      {"DeleteRecord missing", [](CIniFile& f) { return f.DeleteRecord("q", "A"); }, false, nullptr},
      {"DeleteSection", [](CIniFile& f) { return f.DeleteSection("A"); }, true, " [B]\n z=3\n"},
      {"RenameSection", [](CIniFile& f) { return f.RenameSection("A", "C"); }, true, " [C]\n x=1\n y=2\n [B]\n z=3\n"},
      {"RenameSection none", [](CIniFile& f) { return f.RenameSection("Q", "C"); }, true, nullptr},
      {"AddSection twice", [](CIniFile& f) { return f.AddSection("A"); }, true, " [A]\n x=1\n y=2\n [B]\n z=3\n [A]\n"},
      {"CommentRecord", [](CIniFile& f) { return f.CommentRecord(CIniFile::SemiColon, "x", "A"); }, true,
       " [A]\n;x=1\n y=2\n [B]\n z=3\n"},
      {"CommentSection", [](CIniFile& f) { return f.CommentSection('#', "B"); }, true,
       " [A]\n x=1\n y=2\n#[B]\n#z=3\n"},
      {"UnCommentRecord missing", [](CIniFile& f) { return f.UnCommentRecord("q", "B"); }, false, nullptr},
      {"SetSectionComments missing", [](CIniFile& f) { return f.SetSectionComments("# c", "Q"); }, false, nullptr},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteFile(path, start));
    CIniFile ini(path.c_str(), INI_MODE_RW);
    ASSERT_TRUE(ini.IsOpened()) << c.name;
    EXPECT_EQ(c.edit(ini), c.result) << c.name;
    ASSERT_TRUE(ini.FlushToFile()) << c.name;
    EXPECT_EQ(ReadFile(path), c.file ? c.file : start) << c.name;
  }

  // Commented out and back in again reads as before.
  ASSERT_TRUE(WriteFile(path, start));
  CIniFile ini(path.c_str(), INI_MODE_RW);
  EXPECT_TRUE(ini.CommentSection(';', "A"));
  EXPECT_TRUE(ini.UnCommentSection("A"));
  EXPECT_TRUE(ini.CommentRecord(CIniFile::Pound, "z", "B"));
  EXPECT_TRUE(ini.UnCommentRecord("z", "B"));
  ASSERT_TRUE(ini.FlushToFile());
  EXPECT_EQ(ReadFile(path), start);
}

TEST_F(IniFileTest, SortOrdersSectionsAndKeys) {
  std::string path = Settings("ddns.ini");
  ASSERT_TRUE(WriteFile(path, "lost=1\n[b]\ny=1\nx=2\n[a]\nz=3\n"));
  {
    CIniFile ini(path.c_str(), INI_MODE_RW);
    EXPECT_TRUE(ini.Sort(false));
    ASSERT_TRUE(ini.FlushToFile());
  }
  EXPECT_EQ(ReadFile(path), " [a]\n z=3\n [b]\n x=2\n y=1\n");
  {
    CIniFile ini(path.c_str(), INI_MODE_RW);
    ASSERT_TRUE(ini.AddSection("a"));  // a section line named twice keeps one copy of its keys
    EXPECT_TRUE(ini.Sort(true));
    ASSERT_TRUE(ini.FlushToFile());
  }
  EXPECT_EQ(ReadFile(path), " [b]\n y=1\n x=2\n [a]\n z=3\n [a]\n");

  ASSERT_TRUE(WriteFile(path, "k=1\n"));
  CIniFile ini(path.c_str(), INI_MODE_RW);
  EXPECT_FALSE(ini.Sort(false));
  EXPECT_EQ(ini.GetValue("k", ""), "");
}

TEST_F(IniFileTest, ReaderAndClosedObjectsRefuseEdits) {
  std::string path = Settings("cmsserver.ini");
  ASSERT_TRUE(WriteFile(path, " [A]\n x=1\n"));
  CIniFile reader(path.c_str(), INI_MODE_RO);
  ASSERT_TRUE(reader.IsOpened());
  EXPECT_FALSE(vigiltest::FileExists(Lock("cmsserver.ini")));
  EXPECT_FALSE(reader.SetValue("x", "2", "A"));
  EXPECT_FALSE(reader.AddSection("C"));
  EXPECT_FALSE(reader.DeleteRecord("x", "A"));
  EXPECT_TRUE(reader.DeleteSection("A"));  // memory only; a reader never saves
  EXPECT_TRUE(reader.FlushToFile());
  EXPECT_EQ(ReadFile(path), " [A]\n x=1\n");

  // After FlushToFile the object is closed for good.
  EXPECT_FALSE(reader.IsOpened());
  EXPECT_EQ(reader.GetValue("x", "A"), "");
  EXPECT_EQ(reader.GetIntValue("x", "A", 9), 9);
  EXPECT_TRUE(reader.RecordExists("x", "A"));
  EXPECT_TRUE(reader.SectionExists("nothing"));
  EXPECT_TRUE(reader.GetSection("A").empty());
  EXPECT_FALSE(reader.DeleteSection("A"));
  EXPECT_FALSE(reader.Sort(false));
  EXPECT_FALSE(reader.FlushToFile());

  // A writer cannot create a file; a null or empty name opens nothing.
  CIniFile missing(Settings("none.ini").c_str(), INI_MODE_RW);
  EXPECT_FALSE(missing.IsOpened());
  EXPECT_FALSE(missing.SetValue("x", "1", "A"));
  EXPECT_FALSE(missing.FlushToFile());
  EXPECT_FALSE(vigiltest::FileExists(Settings("none.ini")));
  CIniFile null(nullptr, INI_MODE_RW);
  EXPECT_FALSE(null.IsOpened());
  CIniFile empty("", INI_MODE_RO);
  EXPECT_FALSE(empty.IsOpened());
}

TEST_F(IniFileTest, SaveIsAtomicAndKeepsMode) {
  std::string path = Settings("camera.ini");
  ASSERT_TRUE(WriteFile(path, " [A]\n x=1\n"));
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  {
    CIniFile ini(path.c_str(), INI_MODE_RW);
    ASSERT_TRUE(ini.SetValue("x", "2", "A"));
    ASSERT_TRUE(ini.FlushToFile());
  }
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Listing(m_root.Path("/etc/nvr")), std::vector<std::string>{"camera.ini"});

  // A save that cannot replace the file reports it, leaves the old content
  // and no temporary file, and still releases the lock.
  CIniFile ini(path.c_str(), INI_MODE_RW);
  ASSERT_TRUE(ini.IsOpened());
  ASSERT_TRUE(ini.SetValue("x", "3", "A"));
  std::string moved = path + ".away";
  ASSERT_EQ(rename(path.c_str(), moved.c_str()), 0);
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((path + "/sub").c_str(), 0700), 0);  // a non-empty folder cannot be replaced
  EXPECT_FALSE(ini.FlushToFile());
  EXPECT_FALSE(ini.IsOpened());
  EXPECT_FALSE(vigiltest::FileExists(Lock("camera.ini")));
  EXPECT_EQ(Listing(m_root.Path("/etc/nvr")), (std::vector<std::string>{"camera.ini", "camera.ini.away"}));
  EXPECT_EQ(ReadFile(moved), " [A]\n x=2\n");
}

TEST_F(IniFileTest, SymbolicLinkKeepsPointingAtTheSavedFile) {
  std::string real = m_root.Path("/mnt/HD_a2/real.ini");
  std::string link = Settings("link.ini");
  ASSERT_TRUE(WriteFile(real, " [A]\n x=1\n"));
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  CIniFile ini(link.c_str(), INI_MODE_RW);
  ASSERT_TRUE(ini.SetValue("x", "2", "A"));
  ASSERT_TRUE(ini.FlushToFile());
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFile(real), " [A]\n x=2\n");
}

// A file opened refusing links: a link at the name is neither read nor
// written through, and a link planted after the load is replaced by the
// save, never followed.
TEST_F(IniFileTest, RefusedLinksAreNeverFollowed) {
  std::string real = m_root.Path("/mnt/HD_a2/real.ini");
  std::string link = Settings("EMap.ini");
  ASSERT_TRUE(WriteFile(real, " [A]\n x=1\n"));
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  {
    CIniFile ini(link.c_str(), INI_MODE_RW, INI_LINK_REFUSE);
    EXPECT_FALSE(ini.IsOpened());
    EXPECT_FALSE(ini.SetValue("x", "2", "A"));
    EXPECT_FALSE(ini.FlushToFile());
  }
  EXPECT_EQ(ReadFile(real), " [A]\n x=1\n");
  EXPECT_FALSE(vigiltest::FileExists(Lock("EMap.ini")));

  ASSERT_EQ(unlink(link.c_str()), 0);
  ASSERT_TRUE(WriteFile(link, " [A]\n x=5\n"));
  CIniFile ini(link.c_str(), INI_MODE_RW, INI_LINK_REFUSE);
  ASSERT_TRUE(ini.IsOpened());
  EXPECT_EQ(ini.GetValue("x", "A"), "5");
  ASSERT_TRUE(ini.SetValue("x", "6", "A"));
  ASSERT_EQ(unlink(link.c_str()), 0);
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  ASSERT_TRUE(ini.FlushToFile());
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadFile(link), " [A]\n x=6\n");
  EXPECT_EQ(ReadFile(real), " [A]\n x=1\n");
}

}  // namespace

namespace {

// The entries a stored count names that a file holds, by sections numbered
// from 0 or 1 and by keys: a far number under a huge count is one entry.
TEST_F(IniFileTest, NumberedEntriesAreThoseTheFileHolds) {
  const std::string path = Settings("numbered.ini");
  WriteFile(path,
            "[Box01]\n[Box03]\n[Box99999999]\n[Box0]\n[Box00]\n[Box1x]\n[Box0000000001]\n"
            "[List]\nName0=a\nEmail2=b\nName02=c\nName99999999=d\nEmail99999999=e\nNameX=f\n");
  CIniFile ini(path.c_str(), INI_MODE_RO);
  ASSERT_TRUE(ini.IsOpened());
  struct Case {
    const char* what;
    std::vector<int> got;
    std::vector<int> want;
  } cases[] = {
      {"from 1 under a huge count", IniSectionNumbers(ini, "Box%02d", 2000000000), {1, 3, 99999999}},
      {"from 1 under a count of 3", IniSectionNumbers(ini, "Box%02d", 3), {1, 3}},
      {"from 1 under no count", IniSectionNumbers(ini, "Box%02d", 0), {}},
      {"from 0", IniSectionIndices(ini, "Box%02d", 2000000000), {0, 1, 3, 99999999}},
      {"keys of either name, each once",
       IniKeyIndices(ini, "List", {"Name%d", "Email%d"}, 2000000000),
       {0, 2, 99999999}},
      {"keys under a count of 2", IniKeyIndices(ini, "List", {"Name%d", "Email%d"}, 2), {0}},
      {"keys under a negative count", IniKeyIndices(ini, "List", {"Name%d"}, -1), {}},
      {"keys of a missing section", IniKeyIndices(ini, "None", {"Name%d"}, 10), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

}  // namespace

namespace {

// Lookups stay true through edits that move records: each step's answers
// as a fresh load of the same text would give them.
TEST_F(IniFileTest, LookupsFollowEditsThatMoveRecords) {
  const std::string path = Settings("moves.ini");
  ASSERT_TRUE(WriteFile(path, " [A]\n x=1\n [B]\n y=2\n x=dup\n [A]\n x=second\n w=9\n [C]\n z=3\n"));
  CIniFile ini(path.c_str(), INI_MODE_RW);
  ASSERT_TRUE(ini.IsOpened());
  EXPECT_EQ(ini.GetValue("x", "A"), "1");
  EXPECT_EQ(ini.GetValue("w", "A"), "9");    // a section named twice: both runs count
  ASSERT_TRUE(ini.SetValue("v", "4", "A"));  // inserted inside the file: the rest moves on
  EXPECT_EQ(ini.GetValue("y", "B"), "2");
  EXPECT_EQ(ini.GetValue("z", "C"), "3");
  EXPECT_EQ(ini.GetValue("v", "A"), "4");
  ASSERT_TRUE(ini.DeleteRecord("x", "A"));  // the first goes, the second is found now
  EXPECT_EQ(ini.GetValue("x", "A"), "second");
  ASSERT_TRUE(ini.DeleteSection("B"));
  EXPECT_FALSE(ini.SectionExists("B"));
  EXPECT_EQ(ini.GetValue("y", "B"), "");
  EXPECT_EQ(ini.GetValue("z", "C"), "3");
  ASSERT_TRUE(ini.RenameSection("C", "D"));
  EXPECT_FALSE(ini.SectionExists("C"));
  EXPECT_EQ(ini.GetValue("z", "D"), "3");
  ASSERT_TRUE(ini.AddSection("E"));
  ASSERT_TRUE(ini.SetValue("e", "5", "E"));  // appended at the end
  EXPECT_EQ(ini.GetValue("e", "E"), "5");
  EXPECT_EQ(ini.GetSectionNames(), (std::vector<std::string>{"A", "A", "D", "E"}));
  std::vector<std::string> keys;
  for (const CIniFile::Record& r : ini.GetSection("A")) keys.push_back(r.Key + "=" + r.Value);
  EXPECT_EQ(keys, (std::vector<std::string>{"v=4", "x=second", "w=9"}));
  ASSERT_TRUE(ini.Sort(false));
  EXPECT_EQ(ini.GetValue("e", "E"), "5");
  EXPECT_EQ(ini.GetSectionNames(), (std::vector<std::string>{"A", "A", "D", "E"}));
}

// A file of N records costs about N to read whole, key by key and section
// by section, and to save: four times the sections cost the thread some four
// times the CPU time, where a search per lookup costs sixteen. CPU time, as a
// loaded machine stretches the clock but not the work.
TEST_F(IniFileTest, LargeFileReadsInLinearTime) {
  const std::string path = Settings("eventaction.ini");
  // The CPU seconds of n sections; the walk stops once limit is spent,
  // *checked the sections it went through.
  auto cost = [&](int n, double limit, int* checked) {
    std::string text;
    for (int i = 0; i < n; i++)
      text += " [Rule" + std::to_string(i) + "]\n Type=" + std::to_string(i) + "\n ActionCount=1\n";
    EXPECT_TRUE(WriteFile(path, text));
    *checked = 0;
    const double start = vigiltest::ThreadCpuSeconds();
    CIniFile ini(path.c_str(), INI_MODE_RW);
    EXPECT_TRUE(ini.IsOpened());
    EXPECT_EQ(IniSectionIndices(ini, "Rule%d", n).size(), static_cast<size_t>(n));
    for (int i = 0; i < n && vigiltest::ThreadCpuSeconds() - start < limit; i++) {
      const std::string section = "Rule" + std::to_string(i);
      if (!ini.SectionExists(section) || ini.GetIntValue("Type", section, -1) != i ||
          ini.GetSection(section).size() != 2u || !ini.SetValue("Type", i + 1, section))
        break;
      ++*checked;
    }
    EXPECT_TRUE(ini.SetValue("VERSION", 2, "INI_INFO"));
    EXPECT_TRUE(ini.FlushToFile());
    return vigiltest::ThreadCpuSeconds() - start;
  };
  // The smaller walk costs under a second under AddressSanitizer; a search
  // per lookup takes minutes.
  constexpr int kSmall = 24000, kLarge = 4 * kSmall;
  constexpr double kSmallLimit = 30;
  int checked = 0;
  const double small = cost(kSmall, kSmallLimit, &checked);
  ASSERT_EQ(checked, kSmall) << "only " << checked << " sections in " << kSmallLimit << " s of CPU time";
  const double limit = 8 * small;
  const double large = cost(kLarge, limit, &checked);
  EXPECT_EQ(checked, kLarge) << "only " << checked << " sections in " << limit << " s of CPU time";
  EXPECT_LT(large, limit);
  RecordProperty("cpu_seconds", std::to_string(large));
  printf("%d sections read, edited and saved in %.2f s of CPU time, %d in %.2f s (%.1fx)\n", kSmall, small, kLarge,
         large, large / small);
}

}  // namespace
