// The tag filter editor's model: the escaped data pane, selections widened
// to whole escapes and turned back into bytes, the rules the buttons make,
// the result pane trimmed to transactions, the rule list's moves, the
// filter name checks and the sample files, small and very large.
#include <gtest/gtest.h>

#include <time.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Vistel/pos/PosTagFilterModel.h"
#include "support/RecordingUiServices.h"
#include "support/TempFolder.h"

using vistel::CPosTagFilterModel;
using vistel::IVideoTagger;
using Button = CPosTagFilterModel::RuleButton;

namespace {

// Stands in the expected results wherever a start or end rule matched: the matched text is
// replaced by this line, so "one two" with a start rule on "two" gives "one " followed by it.
const std::string kSep = std::string(26, '-') + "\r";

// Owns the tagger for one test. The tests declare it ahead of the model that is given its pointer,
// so the model is destroyed first and the pointer stays valid for the model's whole life.
struct Tagger {
  Tagger() : t(vistel::VideoTagger_Create(nullptr, nullptr, nullptr, 0)) {}
  ~Tagger() { vistel::VideoTagger_Release(t); }
  IVideoTagger* t;
};

// A selection of the data pane: the nth occurrence of text.
struct Pick {
  std::string text;
  // Counts from zero and includes overlapping matches, because the search resumes one character
  // after the last hit.
  int nth;
  Button button;
};

// Searches the data pane as the earlier presses left it, so the text must include any break they
// put in. A failed assertion here returns from this helper only; the caller's loop carries on with
// the next press. "S" goes along with every button, but only a substitute rule shows it.
void Press(CPosTagFilterModel& m, const Pick& p) {
  size_t at = m.DataText().find(p.text);
  // The npos check ends the loop early: npos + 1 wraps to 0 and would start the search again from
  // the top, hiding a missing occurrence.
  for (int i = 0; i < p.nth && at != std::string::npos; ++i) at = m.DataText().find(p.text, at + 1);
  ASSERT_NE(at, std::string::npos) << p.text;
  const int start = static_cast<int>(at), end = static_cast<int>(at + p.text.size());
  ASSERT_TRUE(m.AddRule(p.button, m.SelectedData(start, end), "S"));
}

// Joins both columns with a bar, so an omit rule, whose second column is empty, reads "TOTAL|".
std::vector<std::string> Rows(const CPosTagFilterModel& m) {
  std::vector<std::string> rows;
  for (const auto& r : m.RuleRows()) rows.push_back(r.first + "|" + r.second);
  return rows;
}

// Run offsets count characters of the data pane, escapes and breaks included, so they index
// DataText and not the sample. Any color other than red or blue is printed as magenta.
std::string Runs(const CPosTagFilterModel& m) {
  std::string out;
  for (const auto& r : m.Runs()) {
    out += m.DataText().substr(static_cast<size_t>(r.start), static_cast<size_t>(r.length)) +
           (r.color == vistel::kRuleRed    ? "=red "
            : r.color == vistel::kRuleBlue ? "=blue "
                                           : "=magenta ");
  }
  return out;
}

}  // namespace

TEST(PosTagFilterModel, SamplesSelectionsAndRules) {
  struct Case {
    const char* name;
    std::string sample;
    // Pressed in this order, which is also the order of the rule rows and so decides which rule
    // wins an overlap.
    std::vector<Pick> presses;
    std::string data, result;
    std::vector<std::string> rows;
    // Listed rule by rule, not by position: the transactions case expects both BEGIN runs before
    // both END runs although they alternate in the text.
    std::string runs;
  } cases[] = {
      {"no rules: control bytes escaped, the result unescaped", "AB\r\nCD", {}, "AB<0d><0a>CD", "AB\r\nCD", {}, ""},
      {"0x7f escaped, 0x80 itself", "a\x7f\x80z", {}, "a<7f>\x80z", "a\x7f\x80z", {}, ""},
      {"a new line on CR LF: a break behind it, red, a line break in the result",
       "AB\r\nCD",
       {{"<0d><0a>", 0, Button::kAddNewLine}},
       "AB<0d><0a>\rCD",
       "AB\rCD",
       {"<0d><0a>|<New Line>"},
       "<0d><0a>=red "},
      {"start pressed twice keeps one start rule, the second selection",
       "one two",
       {{"one", 0, Button::kStart}, {"two", 0, Button::kStart}},
       "one two",
       "one " + kSep,
       {"two|<Transaction Start>"},
       "two=blue "},
      {"transactions: what lies outside start and end is gone",
       "xxBEGIN a END yy BEGIN b END zz",
       {{"BEGIN", 0, Button::kStart}, {"END", 0, Button::kEnd}},
       "xxBEGIN a END yy BEGIN b END zz",
       kSep + " a " + kSep + kSep + " b " + kSep,
       {"BEGIN|<Transaction Start>", "END|<Transaction End>"},
       "BEGIN=blue BEGIN=blue END=blue END=blue "},
      {"only a start rule trims nothing",
       "xxBEGIN a yy",
       {{"BEGIN", 0, Button::kStart}},
       "xxBEGIN a yy",
       "xx" + kSep + " a yy",
       {"BEGIN|<Transaction Start>"},
       "BEGIN=blue "},
      {"omit, substitute and the cash drawer; the rule higher in the list wins an overlap",
       "TOTAL 5\x07",
       {{"TOTAL", 0, Button::kOmit}, {"TAL 5", 0, Button::kSubstitute}, {"<07>", 0, Button::kCashDrawer}},
       "TOTAL 5<07>",
       " 5<Cash Drawer Open>",
       {"TOTAL|", "TAL 5|S", "<07>|<Cash Drawer Open>"},
       "TOTAL=magenta <07>=blue "},
      {"a one-byte line rule: the break is no data of a later selection",
       "a\nb\nc",
       {{"<0a>", 0, Button::kAddNewLine}, {"<0a>\rc", 0, Button::kOmit}},
       "a<0a>\rb<0a>\rc",
       "a\rb\rc",
       {"<0a>|<New Line>", "<0a>c|"},
       "<0a>=red <0a>=red "},
      {"text that only looks like an escape is literal",
       "<0d>\r",
       {{"<0d>", 1, Button::kOmit}},
       "<0d><0d>",
       "<0d>",
       {"<0d>|"},
       "<0d>=magenta "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tagger rules;
    CPosTagFilterModel m(rules.t, nullptr);
    m.SetSample(c.sample);
    // Needed before the first press, which searches the data pane. The presses then refresh the
    // panes themselves, as no second call follows them.
    m.Rebuild();
    for (const Pick& p : c.presses) Press(m, p);
    EXPECT_EQ(m.DataText(), c.data);
    // In the overlap case "TOTAL" is taken by the omit rule, so "TAL 5" finds no match and " 5"
    // survives unsubstituted.
    EXPECT_EQ(m.ResultText(), c.result);
    EXPECT_EQ(Rows(m), c.rows);
    EXPECT_EQ(Runs(m), c.runs);
  }
}

TEST(PosTagFilterModel, SelectionWidensToWholeEscapes) {
  Tagger rules;
  CPosTagFilterModel m(rules.t, nullptr);
  m.SetSample("AB\r\nCD");
  m.Rebuild();
  struct {
    // Offsets into "AB<0d><0a>CD" with the end exclusive: <0d> covers 2 to 6 and <0a> covers 6 to
    // 10. For 4 to 7, the start falls back to 2 and the end moves on to 10.
    int start, end, wantStart, wantEnd;
  } cases[] = {
      {3, 6, 2, 6},   // the last three characters of <0d>
      {4, 7, 2, 10},  // both ends inside escapes
      {0, 2, 0, 2},   // plain text stays
      {2, 6, 2, 6},   // already whole
      {10, 12, 10, 12},
  };
  for (const auto& c : cases) {
    // Copies, because WidenSelection writes the new bounds into its arguments.
    int s = c.start, e = c.end;
    m.WidenSelection(s, e);
    EXPECT_EQ(s, c.wantStart) << c.start << "-" << c.end;
    EXPECT_EQ(e, c.wantEnd) << c.start << "-" << c.end;
  }
  EXPECT_EQ(m.SelectedData(2, 10), "\r\n");
}

TEST(PosTagFilterModel, RuleListMoves) {
  // Not handed to the model, yet it records the model's message boxes, so it is set up before any
  // call that may show one.
  clienttest::CRecordingUiServices ui;
  Tagger rules;
  CPosTagFilterModel m(rules.t, nullptr);
  m.SetSample("abc");
  m.Rebuild();
  ASSERT_TRUE(m.AddRule(Button::kOmit, "a"));
  // One row: Up and Down only keep it selected.
  EXPECT_EQ(m.MoveRule(0, true), 0);
  EXPECT_EQ(m.MoveRule(0, false), 0);
  EXPECT_EQ(Rows(m), std::vector<std::string>{"a|"});
  ASSERT_TRUE(m.AddRule(Button::kOmit, "b"));
  ASSERT_TRUE(m.AddRule(Button::kOmit, "c"));
  // True moves a row up, false moves it down, and the result is the row's new index, which keeps
  // the moved rule selected.
  EXPECT_EQ(m.MoveRule(2, true), 1);
  EXPECT_EQ(Rows(m), (std::vector<std::string>{"a|", "c|", "b|"}));
  EXPECT_EQ(m.MoveRule(0, false), 1);
  EXPECT_EQ(Rows(m), (std::vector<std::string>{"c|", "a|", "b|"}));
  EXPECT_EQ(m.MoveRule(-1, true), -1);
  // Compares the whole record, so it also proves that the moves before this one, even those
  // stopped at an end of the list, showed no message.
  EXPECT_EQ(ui.Calls(), std::vector<std::string>{"MessageBox|Vistel|Please select the item to move!|0"});
  m.DeleteRule(1);
  EXPECT_EQ(Rows(m), (std::vector<std::string>{"c|", "b|"}));
}

TEST(PosTagFilterModel, FilterNamesOnOK) {
  clienttest::CRecordingUiServices ui;
  Tagger rules;
  CPosTagFilterModel m(rules.t, nullptr);
  m.SetSample("kept");
  struct {
    std::string name;
    int isNew;
    int answer;
    bool accepted;
    std::string message;
    int isNewAfter;
  } cases[] = {
      {"CON", 1, 0, false, "Error|The specified name is invalid.", 1},
      {"A<B", 1, 0, false, "Error|The specified name is invalid.", 1},
      {"default", 1, 0, false, "Error|The specified name is invalid.", 1},
      {"   ", 1, 0, false, "Error|Empty filter name is not allowed! Please enter filter name.", 1},
      {"till", 1, clientkit::IDNO, false, "Error|Filter with the same name exists. Overwrite?", 1},
      {"TILL", 1, clientkit::IDYES, true, "Error|Filter with the same name exists. Overwrite?", 0},
      {"Till", 0, 0, true, "", 0},  // editing keeps its own name
      {" Shop2 ", 1, 0, true, "", 1},
  };
  for (const auto& c : cases) {
    // Queued before Accept because the question is asked and answered inside that call. Zero means
    // that no overwrite question is expected.
    if (c.answer) ui.AnswerMessageBox(c.answer);
    // Without this count, a case that shows nothing, such as "Till" being edited, would pick up
    // the message of the case before it.
    const size_t before = ui.Calls().size();
    std::string name = c.name;
    int isNew = c.isNew;
    // The existing names are matched without regard to case, so "till" collides with "Till".
    // Blanks at the ends are dropped before the check: " Shop2 " passes and three blanks count as
    // empty. Answering Yes to the overwrite question turns isNew to 0, making it an edit of the
    // existing filter.
    EXPECT_EQ(m.Accept(name, isNew, {"Till", "Default"}, 1252), c.accepted) << c.name;
    EXPECT_EQ(isNew, c.isNewAfter) << c.name;
    const auto calls = ui.Calls();
    const std::string shown = calls.size() > before ? calls.back() : "";
    // Cuts between the first and the last bar: "MessageBox|Error|text|16" leaves "Error|text".
    EXPECT_EQ(shown.empty() ? "" : shown.substr(shown.find('|') + 1, shown.rfind('|') - shown.find('|') - 1), c.message)
        << c.name;
  }
  // An accepted name also stores the sample and the code page in the tagger.
  EXPECT_EQ(std::string(rules.t->GetFilterData()), "kept");
  EXPECT_EQ(rules.t->GetCodePage(), 1252);
  // Passing here is not enough for Accept, which refuses "A<B" although angle brackets are allowed
  // characters.
  for (const char* ok : {"Till_1", "(a)-<b>", "Z9"}) EXPECT_TRUE(CPosTagFilterModel::IsAllowedName(ok)) << ok;
  for (const char* bad : {"a b", "a.b", "a/b", "\xe9"}) EXPECT_FALSE(CPosTagFilterModel::IsAllowedName(bad)) << bad;
}

TEST(PosTagFilterModel, SampleFiles) {
  clienttest::CRecordingUiServices ui;
  clienttest::CTempFolder dir("posui");
  const std::string bin = dir.Path() + "/sample.bin";
  // The explicit length keeps the bytes behind the zero. The temporary stream closes at the end of
  // the statement, so the file is complete before the import.
  std::ofstream(bin, std::ios::binary) << std::string("ab\0cd", 5);
  Tagger rules;
  CPosTagFilterModel m(rules.t, nullptr);
  ASSERT_TRUE(m.ImportSample(bin));
  ASSERT_TRUE(m.ImportSample(bin));
  // Each block up to its first zero byte; a second import appends.
  EXPECT_EQ(m.Sample(), "abab");
  // Import refreshes the pane without a Rebuild call.
  EXPECT_EQ(m.DataText(), "abab");
  ASSERT_TRUE(m.ExportSample(dir.Path() + "/out.bin"));
  std::ifstream back(dir.Path() + "/out.bin", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(back), {}), "abab");
  EXPECT_FALSE(m.ImportSample(dir.Path() + "/missing.bin"));
  EXPECT_EQ(ui.Calls().back(), "MessageBox|Error|Failed to open file " + dir.Path() + "/missing.bin.|16");
  m.ClearSample();
  EXPECT_EQ(m.DataText(), "");
}

// 10 MiB of every byte value: the panes are built in one pass, not by
// moving the text for each break.
TEST(PosTagFilterModel, TenMebibyteBinarySample) {
  clienttest::CTempFolder dir("posui");
  const std::string bin = dir.Path() + "/big.bin";
  {
    std::string block(2000, '\0');
    // Values run from 1 to 255 and skip 0, which would cut the import short. 2000 is 7 * 255 +
    // 215, so bytes 1 to 215 occur 8 times: 31 control bytes and 0x7f make 32 * 8 = 256 escapes.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(1 + i % 255);
    std::ofstream out(bin, std::ios::binary);
    // The division rounds down to 5242 blocks, 10,484,000 bytes; the expected sizes below use the
    // same count.
    for (int i = 0; i < 10 * 1024 * 1024 / 2000; ++i) out << block;
  }
  Tagger rules;
  CPosTagFilterModel m(rules.t, nullptr);
  // The thread's own processor time: other tests sharing the cores do not count.
  const auto cpuSeconds = [] {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
  };
  const double start = cpuSeconds();
  ASSERT_TRUE(m.ImportSample(bin));
  // Rules take raw bytes here, not their escaped form.
  ASSERT_TRUE(m.AddRule(Button::kAddNewLine, "\n"));
  ASSERT_TRUE(m.AddRule(Button::kStart, "\x01"));
  ASSERT_TRUE(m.AddRule(Button::kEnd, "\xfe"));
  const double seconds = cpuSeconds() - start;
  const size_t blocks = 10 * 1024 * 1024 / 2000;
  EXPECT_EQ(m.Sample().size(), blocks * 2000);
  // 256 escaped bytes of 4 characters per block, one break behind each of its 8 line feeds.
  EXPECT_EQ(m.DataText().size(), blocks * (2000 + 256 * 3 + 8));
  EXPECT_LT(seconds, 60);
  // The pane begins "<01><02>", so 4 is already the start of the second escape and only the end
  // has to move, to 8.
  int s = 4, e = 5;
  m.WidenSelection(s, e);
  EXPECT_EQ(s, 4);
  EXPECT_EQ(e, 8);
}
