#include "clientkit/platform/UiServices.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/ClientTestRoot.h"
#include "support/RecordingUiServices.h"

using namespace clientkit;

TEST(UiServices, UnattendedMessageBoxesTakeTheirDefaultButton) {
  const std::pair<UINT, int> cases[] = {
      {MB_OK | MB_ICONERROR, IDOK},
      {MB_OKCANCEL, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_OK | MB_DEFBUTTON2, IDOK},
  };
  for (const auto& [style, answer] : cases) EXPECT_EQ(DefaultMessageBoxAnswer(style), answer) << style;
  EXPECT_EQ(Ui().MessageBox(0, "Disk full", "Error", MB_YESNO | MB_DEFBUTTON2), IDNO);
}

TEST(UiServices, TheRecordingFakeStandsInWhileItLives) {
  {
    clienttest::CRecordingUiServices fake;
    fake.AnswerMessageBox(IDNO);
    fake.AnswerFileDialog("/tmp/clip.avi");
    EXPECT_EQ(Ui().MessageBox(0, "Delete?", "Confirm", MB_YESNO), IDNO);
    FileDialogSpec spec;
    spec.title = "Export";
    std::string path;
    EXPECT_TRUE(Ui().SaveFileDialog(0, spec, path));
    EXPECT_EQ(path, "/tmp/clip.avi");
    EXPECT_FALSE(Ui().OpenFileDialog(0, spec, path));  // nothing queued: cancelled
    EXPECT_TRUE(Ui().ShellOpen("http://127.0.0.1/"));
    EXPECT_EQ(fake.Calls().front(), "MessageBox|Confirm|Delete?|4");
    EXPECT_EQ(fake.Opened(), std::vector<std::string>{"http://127.0.0.1/"});
  }
  std::string path;
  FileDialogSpec spec;
  EXPECT_FALSE(Ui().SaveFileDialog(0, spec, path));  // the headless services again
}

TEST(UiServices, ShellOpenPassesTheTargetAsOneArgumentWithoutAShell) {
  clienttest::CClientTestRoot root;
  const std::string out = root.Dir() + "/args";
  const std::string opener = root.Dir() + "/opener";
  {
    std::ofstream script(opener);
    script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > " << out << ".tmp && mv " << out << ".tmp " << out << "\n";
  }
  ASSERT_EQ(chmod(opener.c_str(), 0700), 0);
  const std::string target = "a b; touch " + root.Dir() + "/pwned $(id) `id` | x";
  ASSERT_TRUE(RunOpener(opener, target));
  std::string text;
  for (int i = 0; i < 500 && text.empty(); ++i) {
    std::ifstream in(out);
    std::stringstream ss;
    ss << in.rdbuf();
    text = ss.str();
    if (text.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(text, "1\n" + target + "\n");
  EXPECT_NE(access((root.Dir() + "/pwned").c_str(), F_OK), 0);
  EXPECT_FALSE(RunOpener(root.Dir() + "/no-such-program", "x"));
  EXPECT_FALSE(RunOpener("", "x"));
}
