// The POS search: its rules as tables (labels, highlights, cameras of a
// camera text, the search within results, the time-out), and the dialog
// against the recorder's playback server in process with its POS routes:
// devices from the server, a search, the receipt, OK's cameras and span,
// a cancelled search and the range correction.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeWidget>

#include <chrono>
#include <thread>

#include "POS/PosRecordTable.h"
#include "POS/VideoTaggerContainer.h"
#include "Replon/search/PosSearchDlg.h"
#include "Replon/search/PosSearchRules.h"
#include "base/Globals.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/tests/support/QtApp.h"
#include "clientkit/tests/support/RecordingUiServices.h"
#include "Replon/tests/support/PosRecordServer.h"
#include "servers/QvppTestSupport.h"

namespace {

using replon::PosDevice;

// Each text goes to both functions. The mask sets one bit for each camera slot from 0 to 63, and
// the preview is a single slot or -1. In "12:3,15:4" the numbers after the colons give bits 3 and
// 4, and the preview takes the first, 3. A key with nothing readable after its colon, "5:" or
// "5:x", counts as slot 0, while 64 and -1 are out of range and set nothing.
TEST(PosRules, CameraTexts) {
  const std::string many(30000, '7');
  // Four characters a turn, so 7500 repeats of the same item. The repeats set the same bit again,
  // and the mask stays at slot 2 alone.
  std::string items;
  while (items.size() < 30000) items += "1:2,";
  const struct {
    std::string text;
    // Slot 63 needs the full 64 bits, which is why its case shifts a uint64_t and not a plain 1u.
    uint64_t mask;
    // -1 stands for no camera, because 0 is a real slot.
    int preview;
  } cases[] = {
      {"12:3,15:4", (1u << 3) | (1u << 4), 3},
      {"5:", 1, 0},
      {"5:x", 1, 0},
      {"10000,10003", 0, -1},  // no colon: no camera
      {"", 0, -1},
      {"1:63,2:64,3:-1", uint64_t{1} << 63, 63},
      {"1:99999999999999999999", 0, -1},  // too long to be a slot, and no overflow
      {"4:" + many, 0, -1},
      {many, 0, -1},
      {items, 1u << 2, 2},
      // The number follows the key's first occurrence, even inside an earlier key.
      {"x1:9,1:2", 1u << 9, 9},
  };
  for (const auto& c : cases) {
    // Some texts are 30,000 characters long, so a failure message shows just the first 40.
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(c.mask, replon::PosCameraMask(c.text));
    EXPECT_EQ(c.preview, replon::PosPreviewChannel(c.text));
  }
}

TEST(PosRules, LabelsAndHighlights) {
  // Id 3 is listed twice on purpose: the label comes from the later entry, "New". Ids 7 and 123456
  // are not listed and fall back to a made-up label.
  const std::vector<PosDevice> devices = {{2, "Till one"}, {3, "Old"}, {3, "New"}};
  // The number is padded with spaces to five places; a longer one, as in the next check, is
  // written out whole and not cut.
  EXPECT_EQ("POS    7", replon::PosDeviceLabel(7, devices));
  EXPECT_EQ("POS123456", replon::PosDeviceLabel(123456, devices));
  EXPECT_EQ("Till one", replon::PosDeviceLabel(2, devices));
  EXPECT_EQ("New", replon::PosDeviceLabel(3, devices));
  // Matching ignores case in both the text and the keyword. The second word starts after "Cola and
  // ", nine characters in.
  EXPECT_EQ((std::vector<size_t>{0, 9}), replon::KeywordOffsets("Cola and COLA", "cola"));
  EXPECT_EQ((std::vector<size_t>{0, 1}), replon::KeywordOffsets("aaa", "aa"));  // one character on, not past
  // An empty keyword marks nothing, rather than matching at every position.
  EXPECT_TRUE(replon::KeywordOffsets("Cola", "").empty());
  EXPECT_TRUE(replon::KeywordOffsets("", "cola").empty());
  std::string receipt(30000, 'x');
  // 29996 + 4 is 30000, so the match ends exactly with the text and a search that stops one place
  // early would miss it.
  receipt.replace(29996, 4, "cOLa");
  EXPECT_EQ(std::vector<size_t>{29996}, replon::KeywordOffsets(receipt, "COLA"));
}

TEST(PosRules, SearchWithinResultsAndTheTimeOut) {
  auto record = [](int pos, int hour, int minute, const char* text) {
    replon::PosRecordItem r;
    r.posId = pos;
    r.time = CDateTime(2010, 3, 4, hour, minute, 0);
    r.description = text;
    return r;
  };
  // The four records differ in device, time and case, so that each filter condition has a record
  // that fails it or just passes it.
  const std::vector<replon::PosRecordItem> all = {record(1, 10, 0, "Cola"), record(2, 10, 30, "tea"),
                                                  record(7, 11, 0, "COLA light"), record(1, 12, 0, "cake")};
  // The last member is the checked flag. Device 7 is left out of the list to show that a record of
  // an unknown device is not dropped.
  const std::vector<PosDevice> devices = {{1, "a", true}, {2, "b", false}};
  // Both ends belong to the range: "Cola" lies exactly on the start and "COLA light" exactly on
  // the end, and both are kept.
  const CDateTime from(2010, 3, 4, 10, 0, 0), to(2010, 3, 4, 11, 0, 0);
  const struct {
    const char* keyword;
    std::vector<std::string> kept;
  } cases[] = {
      // Unchecked device 2 goes; 7 has no device and stays; 12:00 is out of range.
      {"", {"Cola", "COLA light"}},
      {"cola", {"Cola", "COLA light"}},
      {"LIGHT", {"COLA light"}},
      {"cake", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyword);
    // The filter removes records from the vector it is given, so each case starts from a fresh
    // copy.
    std::vector<replon::PosRecordItem> records = all;
    replon::FilterPosRecords(records, c.keyword, from, to, devices);
    std::vector<std::string> kept;
    for (const auto& r : records) kept.push_back(r.description);
    EXPECT_EQ(c.kept, kept);
  }

  const CDateTime start(2010, 3, 4, 10, 0, 0);
  // Not const, because the call moves it: 10:00 plus ten minutes gives 10:10, and true reports the
  // change. The second call then gets the corrected end and leaves it alone.
  CDateTime end(2010, 3, 4, 10, 15, 0);
  EXPECT_TRUE(replon::LimitPosRange(start, end, 10));
  EXPECT_EQ(CDateTime(2010, 3, 4, 10, 10, 0), end);
  EXPECT_FALSE(replon::LimitPosRange(start, end, 10));  // exactly the limit
  end = CDateTime(2010, 3, 9, 0, 0, 0);
  EXPECT_FALSE(replon::LimitPosRange(start, end, 0));  // no time-out, no limit (not even 31 days)
}

// Device 2 "Till one" and 1 "Till two"; three records of the two.
class PosSearchDialog : public posrecords::CPosRecordServerTest {
 protected:
  // The order matters. The Qt application must exist before any widget, and the server must be up
  // before the login. The device list, server address, session and range are all in place before
  // Initialise is called.
  void SetUp() override {
    clienttest::EnsureQtApp();
    QvppServerTest::SetUp();
    m_server->AddHiddenRoute("QUERYPOSSETTING", kQvppHiddenQueryPosSetting);
    // A fatal failure inside the helper returns from the helper only; this wrapper makes it end
    // SetUp as well.
    ASSERT_NO_FATAL_FAILURE(
        ServePosRecords("INSERT INTO PosRecord VALUES(1, 20100304100000, 2, '12:3,15:4', 65001, 'Cola and COLA');"
                        "INSERT INTO PosRecord VALUES(2, 20100304100530, 2, '5:', 65001, 'tea');"
                        "INSERT INTO PosRecord VALUES(3, 20100304110000, 1, '1:9', 65001, 'cake');"));
    // Owned by the fixture through a raw pointer and published through the global; TearDown
    // deletes it.
    m_list = new CVideoTaggerContainer;
    m_list->m_aVideoTagger.push_back(Device(2, "Till one"));
    m_list->m_aVideoTagger.push_back(Device(1, "Till two"));
    g_pVideoTaggerContainer = m_list;
    // This client serves only to obtain a session number. It is gone when SetUp returns, while the
    // dialog goes on using the number.
    replon::CQVPPClient client;
    client.SetPort(m_port);
    replon::QvppLoginInfo info;
    ASSERT_EQ(0, client.Login("qvpp://127.0.0.1/", "admin", "secret", info));
    m_dlg.reset(new replon::CPosSearchDlg);
    m_dlg->Engine().SetServerInfo(true, "127.0.0.1", m_port);
    m_dlg->SetSessionNo(info.sessionNo);
    // Nine to twelve covers all three records, at 10:00:00, 10:05:30 and 11:00:00, with room on
    // both sides.
    m_dlg->m_rangeStart = CDateTime(2010, 3, 4, 9, 0, 0);
    m_dlg->m_rangeEnd = CDateTime(2010, 3, 4, 12, 0, 0);
    m_dlg->Initialise();
  }
  // Taken down in reverse: the dialog while its server still exists, then the server, and the
  // device list last, after the global has let go of it, so that neither can reach a deleted list.
  void TearDown() override {
    m_dlg.reset();
    QvppServerTest::TearDown();
    g_pVideoTaggerContainer = nullptr;
    delete m_list;
  }
  // The id must equal the third column of the PosRecord rows, since that is how a transaction gets
  // its device name.
  static IVideoTagger* Device(DWORD id, const char* name) {
    IVideoTagger* t = VideoTagger_Create(nullptr, nullptr, nullptr, -1);
    t->m_Setting.PosId = id;
    t->m_Setting.Name = name;
    t->m_Setting.Status = "OK";
    return t;
  }
  // Search and wait for the engine's 1126.
  void Search(const char* keyword) {
    m_dlg->Keyword()->setText(keyword);
    m_dlg->OnSearch();
    // OnSearch returns before the result is in; until then the dialog cannot be confirmed.
    EXPECT_FALSE(m_dlg->OkButton()->isEnabled());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The result arrives as a message to this thread, so the loop has to dispatch as well as wait.
    // The Search button coming back marks the end, and the deadline keeps a lost message from
    // hanging the test.
    while (!m_dlg->SearchButton()->isEnabled() && std::chrono::steady_clock::now() < until) {
      if (m_loop.DispatchPending() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // This returns from the helper only, so the calling test carries on after a time-out and its
    // own checks fail too.
    ASSERT_TRUE(m_dlg->SearchButton()->isEnabled());
    EXPECT_TRUE(m_dlg->OkButton()->isEnabled());
    EXPECT_TRUE(m_dlg->CancelButton()->isEnabled());
  }
  // Column 0 holds the time, 1 the device name and 2 the receipt text, in the order of the rows
  // shown.
  std::vector<std::string> Column(int column) {
    std::vector<std::string> out;
    QTreeWidget* list = m_dlg->Transactions();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      out.push_back(list->topLevelItem(i)->text(column).toStdString());
    return out;
  }
  // Ticks the row for OK. This is separate from making it the current row, which fills the receipt
  // and starts the preview.
  void Check(int row) { m_dlg->Transactions()->topLevelItem(row)->setCheckState(0, Qt::Checked); }

  clientkit::CMessageLoop m_loop;
  clienttest::CRecordingUiServices m_ui;
  CVideoTaggerContainer* m_list = nullptr;
  std::unique_ptr<replon::CPosSearchDlg> m_dlg;
};

TEST_F(PosSearchDialog, AKeywordSearchMarksTheReceiptAndPreviews) {
  ASSERT_EQ(2, m_dlg->Devices()->topLevelItemCount());
  EXPECT_EQ("Till one", m_dlg->Devices()->topLevelItem(0)->text(0).toStdString());
  // There is no result to search within until a first search has listed something.
  EXPECT_FALSE(m_dlg->WithinResult()->isEnabled());
  Search("cola");
  ASSERT_EQ(std::vector<std::string>{"Cola and COLA"}, Column(2));
  m_dlg->Transactions()->setCurrentItem(m_dlg->Transactions()->topLevelItem(0));
  EXPECT_EQ("Cola and COLA", m_dlg->Receipt()->toPlainText().toStdString());
  // The first and last characters of both matches, then the spaces at 4 and 8 that border them, so
  // a mark one character too wide or too narrow is caught.
  for (int at : {0, 3, 9, 12, 4, 8}) {
    QTextCursor cursor(m_dlg->Receipt()->document());
    cursor.setPosition(at + 1);  // the format of the character before
    const bool marked = at < 4 || at >= 9;
    SCOPED_TRACE(at);
    EXPECT_EQ(marked, cursor.charFormat().fontUnderline());
    EXPECT_EQ(marked, cursor.charFormat().foreground().color() == QColor(0, 0, 255));
  }
  // The preview opens the transaction's first camera around its time.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The mask changes without this thread dispatching messages, so sleeping between looks is
  // enough.
  while (m_dlg->Engine().GetCameraMask() != (1u << 3) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The transaction names slots 3 and 4, yet only the first is opened.
  EXPECT_EQ(1u << 3, m_dlg->Engine().GetCameraMask());
}

TEST_F(PosSearchDialog, OkGivesTheCamerasAndSpanOfTheCheckedTransactions) {
  Search("");
  EXPECT_EQ((std::vector<std::string>{"2010/03/04 10:00:00", "2010/03/04 10:05:30", "2010/03/04 11:00:00"}), Column(0));
  EXPECT_EQ((std::vector<std::string>{"Till one", "Till one", "Till two"}), Column(1));
  EXPECT_TRUE(m_dlg->WithinResult()->isEnabled());
  // Rows 0 and 1 are 10:00:00 and 10:05:30. The span runs from one minute before the earliest to
  // one minute after the latest, 09:59:00 to 10:06:30. Slots 3 and 4 come from the first row and
  // slot 0 from the bare "5:" of the second.
  Check(0);
  Check(1);
  m_dlg->accept();
  EXPECT_EQ(clientkit::IDOK, m_dlg->result());
  EXPECT_TRUE(m_dlg->m_bSelectionMade);
  EXPECT_EQ(CDateTime(2010, 3, 4, 9, 59, 0), m_dlg->m_rangeStart);
  EXPECT_EQ(CDateTime(2010, 3, 4, 10, 6, 30), m_dlg->m_rangeEnd);
  std::vector<int> chosen;
  for (int slot = 0; slot < 64; ++slot) {
    if (m_dlg->m_cameraFlags[slot]) chosen.push_back(slot);
  }
  EXPECT_EQ((std::vector<int>{0, 3, 4}), chosen);
}

// A 30,000-character receipt and a camera text of as many digits and no
// colon: listed, marked at its end, and no camera on OK.
TEST_F(PosSearchDialog, LongTextsAreShownAndGiveNoCamera) {
  // The records of another day live in a folder of their own under the store, apart from the
  // fixture's three.
  const std::string dir = Store() + "/20100305";
  vigiltest::MakeDirs(dir);
  // hex() writes two digits a byte, so 15000 zero bytes become 30000 sevens, and 14998 become
  // 29996 x's, which "COLA" brings to 30000.
  ASSERT_EQ(0, vigiltest::RunCommand("sqlite3 " + dir + "/PosRecord.db \"" + POS_RECORD_CREATE_TABLE +
                                     "INSERT INTO PosRecord VALUES(1, 20100305080000, 2, "
                                     "replace(hex(zeroblob(15000)), '0', '7'), 65001, "
                                     "replace(hex(zeroblob(14998)), '0', 'x') || 'COLA');\""));
  // The fixture's range lies on 4 March and would not find this record.
  m_dlg->SetRangeControls(CDateTime(2010, 3, 5, 0, 0, 0), CDateTime(2010, 3, 5, 23, 0, 0));
  Search("cola");
  ASSERT_EQ(1u, Column(2).size());
  EXPECT_EQ(30000u, Column(2)[0].size());
  m_dlg->Transactions()->setCurrentItem(m_dlg->Transactions()->topLevelItem(0));
  EXPECT_EQ(30000, m_dlg->Receipt()->toPlainText().size());
  QTextCursor cursor(m_dlg->Receipt()->document());
  // The format read is that of the character before the cursor: here the final A, and at 29996 the
  // last x before the match.
  cursor.setPosition(30000);
  EXPECT_TRUE(cursor.charFormat().fontUnderline());
  cursor.setPosition(29996);
  EXPECT_FALSE(cursor.charFormat().fontUnderline());
  Check(0);
  m_dlg->accept();
  // The ticked row has a time but no camera: no selection is reported, though the range still
  // closes to a minute either side of 08:00.
  EXPECT_FALSE(m_dlg->m_bSelectionMade);
  EXPECT_EQ(CDateTime(2010, 3, 5, 7, 59, 0), m_dlg->m_rangeStart);
  EXPECT_EQ(CDateTime(2010, 3, 5, 8, 1, 0), m_dlg->m_rangeEnd);
}

TEST_F(PosSearchDialog, WithinResultsAndEmptyChoices) {
  Search("");
  ASSERT_EQ(3u, Column(2).size());
  // The count is compared after the second search; a request to the server would have added
  // progress calls.
  const size_t progressBefore = m_ui.Calls().size();
  // Within the results, an empty keyword keeps the checked devices' records.
  m_dlg->Devices()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
  m_dlg->WithinResult()->setChecked(true);
  m_dlg->Keyword()->setText("");
  // Called directly and not through Search, because filtering the listed records is finished when
  // the call returns. The unticked second device is "Till two", so its "cake" drops out.
  m_dlg->OnSearch();
  EXPECT_EQ((std::vector<std::string>{"Cola and COLA", "tea"}), Column(2));
  EXPECT_EQ(progressBefore, m_ui.Calls().size());  // the server was not asked
  // No transaction checked: IDOK, no choice, the range as it was.
  m_dlg->accept();
  EXPECT_EQ(clientkit::IDOK, m_dlg->result());
  EXPECT_FALSE(m_dlg->m_bSelectionMade);
  EXPECT_EQ(CDateTime(2010, 3, 4, 9, 0, 0), m_dlg->m_rangeStart);
  EXPECT_EQ(CDateTime(2010, 3, 4, 12, 0, 0), m_dlg->m_rangeEnd);
  // No device checked: the list empties and "Search within result" goes off.
  m_dlg->Devices()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  m_dlg->OnSearch();
  EXPECT_TRUE(Column(2).empty());
  EXPECT_FALSE(m_dlg->WithinResult()->isEnabled());
  EXPECT_FALSE(m_dlg->WithinResult()->isChecked());
}

TEST_F(PosSearchDialog, ACancelledSearchKeepsTheListAndFreesTheButtons) {
  Search("");
  ASSERT_EQ(3u, Column(2).size());
  m_ui.CancelProgressAt(100);
  // The helper's own checks show that the buttons come back after a cancel too. A completed search
  // would have left one row, not three.
  Search("tea");
  EXPECT_EQ(3u, Column(2).size());
  m_dlg->reject();
  EXPECT_EQ(clientkit::IDCANCEL, m_dlg->result());
}

// The limit is checked when the range changes, not when searching. Cancel restores the last
// accepted end, and OK cuts the end to the start plus the limit.
TEST_F(PosSearchDialog, ARangeOverTheTimeOutAsks) {
  m_dlg->SetTimeoutMinutes(10);
  m_dlg->SetRangeControls(CDateTime(2010, 3, 4, 10, 0, 0), CDateTime(2010, 3, 4, 10, 10, 0));
  m_dlg->OnRangeChanged();
  EXPECT_TRUE(m_ui.Calls().empty());  // ten minutes are allowed
  m_dlg->SetRangeControls(CDateTime(2010, 3, 4, 10, 0, 0), CDateTime(2010, 3, 4, 10, 15, 0));
  // The answer is set beforehand because the box is shown inside OnRangeChanged.
  m_ui.AnswerMessageBox(clientkit::IDCANCEL);
  m_dlg->OnRangeChanged();
  EXPECT_EQ(CDateTime(2010, 3, 4, 10, 10, 0), m_dlg->ShownEnd());  // the previous end again
  m_ui.AnswerMessageBox(clientkit::IDOK);
  // The start moves by a minute so that the corrected end, 10:01 plus ten, differs from the
  // earlier 10:10 and cannot be mistaken for it.
  m_dlg->SetRangeControls(CDateTime(2010, 3, 4, 10, 1, 0), CDateTime(2010, 3, 4, 10, 15, 0));
  m_dlg->OnRangeChanged();
  EXPECT_EQ(CDateTime(2010, 3, 4, 10, 11, 0), m_dlg->ShownEnd());
  EXPECT_EQ(m_dlg->ShownEnd(), m_dlg->m_rangeEnd);
  const std::vector<std::string> calls = m_ui.Calls();
  // One box for each of the two ranges that were too long, and none for the exact ten minutes.
  ASSERT_EQ(2u, calls.size());
  EXPECT_NE(std::string::npos, calls[1].find("Warning|Video interval selected can not exceed 10 minutes.\n"
                                             "Ending time is revised to 2010/03/04 10:11."));
}

}  // namespace
