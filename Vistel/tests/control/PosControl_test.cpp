// The POS-settings control: its properties, the recorder's address from
// the page, the authorization it sends, and whole edit runs against a
// scripted recorder (QVSP peer for login, device lists and logout; the
// scripted CGI for the rule files): which message each failure shows,
// whether the device list is sent, and that every run that reached the
// dialog ends with logout and "ReloadPage".
#include <gtest/gtest.h>

#include <QAction>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "ControlTestSupport.h"
#include "Vistel/control/WebPosSettingCtrl.h"
#include "Vistel/model/RemoteServer.h"
#include "Vistel/posui/PosSetupDlg.h"
#include "Vistel/tests/pos/FakePosCgi.h"
#include "support/RecordingUiServices.h"
#include "support/ScriptedQvspPeer.h"

namespace {

using clienttest::QvspReplyHead;
using controltest::EventLog;
using controltest::UiThread;
using vistel::CWebPosSettingCtrl;

// Runs the control inside the test process against two local fakes, a QVSP peer and a CGI server,
// with message boxes recorded instead of shown. LoadPosSettingPage does a whole run before it
// returns, so replies and the clicks for the dialog have to be prepared before the call.
// Afterwards the tests compare what each side recorded: the boxes, the QVSP methods, the CGI
// requests and the events. ScriptedRun holds this setup for the tests that make such runs.
const vistel::DispMember& Member(const char* name) {
  return *clientkit::FindMember(vistel::WebPosSettingMembers(), name);
}

// Reads a property: false means no put, and no arguments go along. If the call fails, the test is
// marked as failed and goes on with an empty value.
vistel::CtlValue Get(CWebPosSettingCtrl& c, const char* name) {
  vistel::CtlValue r;
  std::string error;
  EXPECT_TRUE(c.Invoke(Member(name), false, {}, r, error)) << error;
  return r;
}

// Picks the message boxes out of the recorded calls, in order. Searching backwards from position 0
// can match at the start alone, so it is a prefix test.
std::vector<std::string> Boxes(clienttest::CRecordingUiServices& ui) {
  std::vector<std::string> out;
  for (const std::string& c : ui.Calls())
    if (c.rfind("MessageBox|", 0) == 0) out.push_back(c);
  return out;
}

TEST(PosControl, RecorderAddressFromThePage) {
  UiThread ui;
  struct Case {
    const char* page;
    const char* host;
    int port;
    bool fails;
  } cases[] = {
      {"http://10.0.0.5:8080/setup/pos.html", "10.0.0.5", 8080, false},
      {"http://10.0.0.5/setup/pos.html", "10.0.0.5", 80, false},
      {"file:///C:/setup/pos.html", "localhost", 80, false},
      {"ftp://10.0.0.5/pos.html", "127.0.0.1", 80, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    // Made before the control, so that a box shown while the window is created is already
    // recorded.
    clienttest::CRecordingUiServices boxes;
    CWebPosSettingCtrl ctrl;
    ctrl.SetPageUrl(c.page);
    // Host and port are looked at after this call, so the page address has to be set before it.
    ASSERT_EQ(0, ctrl.CreateControlWindow(10, 10));
    EXPECT_EQ(c.host, ctrl.Host());
    EXPECT_EQ(c.port, ctrl.WebPort());
    EXPECT_EQ(c.fails ? 1u : 0u, Boxes(boxes).size());
    if (c.fails) {
      EXPECT_NE(std::string::npos, Boxes(boxes)[0].find("|Error|Fail to get host name.|"));
    }
  }
}

TEST(PosControl, PropertiesTheirDefaultsAndTheAuthorization) {
  UiThread ui;
  // Made through the factory, as a page would do it; the cast below shows that the ProgID leads to
  // this class.
  auto made = vistel::CreateControlByProgId("Vistel860.WebPosSettingCtrl.1");
  ASSERT_NE(nullptr, made);
  auto* ctrl = dynamic_cast<CWebPosSettingCtrl*>(made.get());
  ASSERT_NE(nullptr, ctrl);
  EXPECT_EQ(5150, Get(*ctrl, "Port").n);
  EXPECT_EQ("", Get(*ctrl, "UserName").s);
  EXPECT_EQ("", Get(*ctrl, "Password").s);
  EXPECT_EQ("", Get(*ctrl, "Language").s);
  // Reading properties must not count as a change; it takes a successful put or parameter to set
  // the flag.
  EXPECT_FALSE(ctrl->IsModified());

  vistel::CtlValue r;
  std::string error;
  ASSERT_TRUE(ctrl->Invoke(Member("UserName"), true, {vistel::CtlValue::String("viewer")}, r, error));
  ASSERT_TRUE(ctrl->Invoke(Member("Port"), true, {vistel::CtlValue::Long(5151)}, r, error));
  // A string is refused for a numeric property and leaves it alone: the saved list below still has
  // 5151.
  EXPECT_FALSE(ctrl->Invoke(Member("Port"), true, {vistel::CtlValue::String("x")}, r, error));
  ASSERT_TRUE(ctrl->SetObjectParam("Password", "pw"));
  EXPECT_FALSE(ctrl->SetObjectParam("ViewType", "1"));
  EXPECT_TRUE(ctrl->IsModified());
  // The password was set, yet it is saved as an empty string, so it does not get into the page's
  // stored parameters. The order of the pairs is checked too.
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{
                {"Port", "5151"}, {"UserName", "viewer"}, {"Password", ""}, {"Language", ""}}),
            ctrl->SaveObjectParams());

  ASSERT_TRUE(ctrl->SetObjectParam("Password", ""));
  ctrl->SetPageUrl("http://127.0.0.1/pos.html");
  ASSERT_EQ(0, ctrl->CreateControlWindow(10, 10));
  EXPECT_EQ("dmlld2VyOg==", ctrl->Authorization()) << "an empty password still gives a value";
}

// A scripted recorder: a QVSP 1.0 login (no POS list with it), the POS
// list query of the page, SETPOSSETTING and the logout, in that order.
struct ScriptedRun {
  // The QVSP port goes in as a parameter and the CGI port through the page address, since the two
  // fakes listen on different ports. The replies for login and device list are queued here because
  // every run begins with them.
  ScriptedRun() {
    ctrl.SetEventSink(&EventLog::Sink, &events);
    ctrl.SetObjectParam("UserName", "admin");
    ctrl.SetObjectParam("Password", "pw");
    ctrl.SetObjectParam("Port", std::to_string(peer.Port()));
    ctrl.SetPageUrl("http://127.0.0.1:" + std::to_string(cgi.Port()) + "/setup/pos.html");
    ctrl.CreateControlWindow(10, 10);
    // A shorter wait, so that a transfer left without an answer ends within the test's patience.
    ctrl.Transfer().SetWaitMs(2000);
    peer.Push(QvspReplyHead("QVSP/1.0 200 OK\r\nCSeq: 0",
                            {"Server-Type: HSX-860", "User-Valid: 1", "User-Session-No: 9", "Version: 2.3",
                             "Channel-Numbers: 1", "Camera-Names: Door", "Camera-ID: 101"}));
    peer.Push(QvspReplyHead("QVSP/1.0 200 OK\r\nCSeq: 1", {"Device-Count: 0"}));
  }
  // The page's list query, SETPOSSETTING (when sent) and the logout.
  void ScriptAfterDownload(bool listSent) {
    // Next-PosID is the id that the next new device gets: an inserted one must turn up as 70010 in
    // the list sent back.
    peer.Push(QvspReplyHead("QVSP/2.0 200 OK\r\nCSeq: 2", {"Pos-Count: 0", "Next-PosID: 70010"}));
    // Replies are used up in order, so one queued for a request that is not sent would be taken as
    // the answer to the logout.
    if (listSent) peer.Push(QvspReplyHead("QVSP/2.0 200 OK\r\nCSeq: 3", {}));
    peer.Push(QvspReplyHead("QVSP/1.0 200 OK\r\nCSeq: 4", {}));
  }
  // While the dialog runs: insert a device named name, then OK.
  void InsertAndConfirm(const std::string& name) {
    vistel::CPosSetupDlg& dlg = ctrl.SetupDialog();
    // Stands in for the modal device dialog: it fills in the settings and returns true, as OK
    // would. The name is captured by value because the runner is called after this method has
    // returned.
    dlg.Page()->Model().SetDeviceDialogRunner(
        [name](vistel::IVideoTagger* t, vistel::CRemoteServer*, vistel::CVideoTaggerContainer*) {
          t->GetSetting()->Name = name.c_str();
          t->GetSetting()->Status = "OK";
          return true;
        });
    // Queued, not run at once: the clicks need the dialog's event loop, which starts inside
    // LoadPosSettingPage. Insert has to come before OK, which closes the dialog.
    QTimer::singleShot(0, &dlg, [&dlg] {
      dlg.Page()->InsertAction()->trigger();
      dlg.OkButton()->click();
    });
  }
  std::vector<std::string> Methods(size_t n) {
    std::vector<std::string> out;
    // Waits up to 3 seconds for n requests and keeps the text before the first space of each,
    // which is the method. If fewer arrive, the list is shorter and the comparison shows it.
    for (const auto& r : peer.Wait(n, 3000)) out.push_back(r.bytes.substr(0, r.bytes.find(' ')));
    return out;
  }

  // The order of the members matters: the control comes last, so it is built after the services,
  // fakes and event log it uses and is destroyed before them.
  UiThread ui;
  clienttest::CRecordingUiServices boxes;
  clienttest::CScriptedQvspPeer peer;
  postest::CFakePosCgi cgi;
  EventLog events;
  CWebPosSettingCtrl ctrl;
};

TEST(PosControl, AWholeRunUploadsCommitsAndSendsTheDevices) {
  ScriptedRun run;
  // Connection 0 is the download. Upload and commit get no reply of their own here and rely on the
  // fake's usual answers.
  run.cgi.Reply(0,
                postest::CgiHead() + postest::FileBlock("Shop.ini", "[Info]\r\nVersion=1\r\n") + postest::EndBlock());
  run.ScriptAfterDownload(true);
  run.InsertAndConfirm("Till 1");
  // Returns after the logout, so everything below looks at a finished run.
  run.ctrl.LoadPosSettingPage();

  EXPECT_TRUE(Boxes(run.boxes).empty()) << Boxes(run.boxes)[0];
  const std::vector<std::string> methods = run.Methods(5);
  EXPECT_EQ((std::vector<std::string>{"USERLOGIN", "QUERYIODEV", "QUERYPOSSETTING", "SETPOSSETTING", "USERLOGOUT"}),
            methods);
  const auto requests = run.peer.Wait(5);
  ASSERT_EQ(5u, requests.size());
  EXPECT_NE(std::string::npos, requests[3].bytes.find("Till 1")) << requests[3].bytes;
  EXPECT_NE(std::string::npos, requests[3].bytes.find("70010")) << "the inserted device's id";

  const auto cgi = run.cgi.Requests();
  // One file was downloaded, so there is one upload between the download and the commit.
  ASSERT_EQ(3u, cgi.size());
  EXPECT_EQ("pos_download_setting", cgi[0].Command());
  EXPECT_EQ("pos_upload_setting", cgi[1].Command());
  EXPECT_EQ("Shop.ini", cgi[1].Param("Pos_File_Name"));
  EXPECT_EQ("pos_commit_setting", cgi[2].Command());
  // Upload and commit must carry the same transaction id, which ties the uploaded file to the
  // commit.
  EXPECT_EQ(cgi[1].Param("TransactionID"), cgi[2].Param("TransactionID"));
  EXPECT_EQ("YWRtaW46cHc%3d", cgi[2].Param("Authorization"));
  EXPECT_EQ(1, run.events.Count("ReloadPage"));
  EXPECT_FALSE(run.ctrl.Server()->m_bLoggedIn);
}

TEST(PosControl, FailedTransfersShowTheirErrors) {
  const std::string loading = "|Error|Loading file fail due to Network Error, Please try again!!|";
  const std::string uploading = "|Error|Uploading file fail due to Network Error, Please try again!!|";
  struct Case {
    const char* what;
    // The key is the connection's number: 0 for the download, 1 for the upload, 2 for the commit.
    // Numbers left out get the fake's usual answer, as the upload does in the last row.
    std::map<int, std::string> replies;  // by CGI connection
    bool reachesDialog;
    std::string message;
    // A run stops at the step that failed: 1 request after a bad download, 2 after a refused
    // upload, 3 when the commit itself fails.
    size_t cgiRequests;
  } cases[] = {
      {"refused download", {{0, postest::Refused()}}, false, loading, 1},
      {"unreadable file",
       {{0, postest::CgiHead() +
                "Content-Type: Pos_Files\r\nContent-FileName: e-A.ini\r\n"
                "Content-Length: 0\r\n\r\n" +
                postest::EndBlock()}},
       false,
       loading,
       1},
      {"upload refused",
       {{0, postest::CgiHead() + postest::FileBlock("A.ini", "a") + postest::EndBlock()}, {1, postest::Refused()}},
       true,
       uploading,
       2},
      {"commit failed",
       {{2, postest::CgiPage("Commit All Files In Pos Folder Fail!! <em>pos.ini</em>")},
        {0, postest::CgiHead() + postest::FileBlock("A.ini", "a") + postest::EndBlock()}},
       true,
       uploading,
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedRun run;
    for (const auto& r : c.replies) run.cgi.Reply(r.first, r.second);
    // After a failed download the dialog does not open, so neither the later replies nor the
    // clicks are prepared.
    if (c.reachesDialog) {
      run.ScriptAfterDownload(false);
      run.InsertAndConfirm("Till");
    }
    run.ctrl.LoadPosSettingPage();
    const auto boxes = Boxes(run.boxes);
    // Exactly one box: a failure is reported once, with no second message from the steps after it.
    ASSERT_EQ(1u, boxes.size());
    EXPECT_NE(std::string::npos, boxes[0].find(c.message)) << boxes[0];
    EXPECT_EQ(c.cgiRequests, run.cgi.Requests().size());
    // 4 stands for login, device list, POS query and logout; 2 for login and device list, when the
    // run ends before the dialog.
    std::vector<std::string> methods = run.Methods(c.reachesDialog ? 4 : 2);
    // The device list must not be sent when its rule files did not get through, even though the
    // user pressed OK.
    EXPECT_EQ(methods.end(), std::find(methods.begin(), methods.end(), "SETPOSSETTING"));
    if (c.reachesDialog) {
      EXPECT_EQ("USERLOGOUT", methods.back());
      EXPECT_EQ(1, run.events.Count("ReloadPage"));
      EXPECT_FALSE(run.ctrl.Server()->m_bLoggedIn);
    } else {
      EXPECT_EQ(0, run.events.Count("ReloadPage"));
      // A run that fails before the dialog returns without logout and without the reload event, so
      // the session stays open.
      EXPECT_TRUE(run.ctrl.Server()->m_bLoggedIn) << "still logged in";
    }
  }
}

TEST(PosControl, CancelSendsNothingAndLeavingThePageEndsTheSession) {
  ScriptedRun run;
  // Queued by hand instead of through ScriptAfterDownload: no device is inserted, so the reply
  // needs no next id.
  run.peer.Push(QvspReplyHead("QVSP/2.0 200 OK\r\nCSeq: 2", {"Pos-Count: 0"}));
  run.peer.Push(QvspReplyHead("QVSP/1.0 200 OK\r\nCSeq: 3", {}));
  vistel::CPosSetupDlg& dlg = run.ctrl.SetupDialog();
  // Cancel has to wait for the dialog's event loop as well, hence the timer.
  QTimer::singleShot(0, &dlg, [&dlg] { dlg.CancelButton()->click(); });
  run.ctrl.LoadPosSettingPage();
  EXPECT_EQ(1u, run.cgi.Requests().size()) << "the download only";
  EXPECT_EQ((std::vector<std::string>{"USERLOGIN", "QUERYIODEV", "QUERYPOSSETTING", "USERLOGOUT"}), run.Methods(4));
  EXPECT_EQ(1, run.events.Count("ReloadPage"));

  // After the page is left, another load must fail at once with a message instead of starting a
  // new login.
  run.ctrl.LeavePage();
  run.ctrl.LoadPosSettingPage();
  const auto boxes = Boxes(run.boxes);
  // The single box belongs to the second load, which also shows that the cancelled run ended
  // without a message.
  ASSERT_EQ(1u, boxes.size());
  EXPECT_NE(std::string::npos, boxes[0].find("Live streaming server can not be connected")) << boxes[0];
  // Still the one event of the first run: a load that does not reach the dialog asks for no
  // reload.
  EXPECT_EQ(1, run.events.Count("ReloadPage"));
}

}  // namespace
