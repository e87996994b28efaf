// The transaction filters: chunk sequences against the four rule
// configurations (start and end strings, end only, start only, none), what
// display and stream make of them, the rule pass, and text that never ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "POS/TagFilter.h"

namespace postest {
namespace {

// Feeds text chunks to a CTagFilterBase and compares the records it returns, written as short
// strings. FilterDataForDisplay and FilterDataForStreamHanlder each keep their own pending text
// between calls, so a chunk has to be given to both. Display reports a growing transaction again
// and again and marks it complete at the end; the stream stays silent until then and gives a start
// notice, the record and an end notice. Returned records belong to the caller, and Show and Feed
// delete them. The marker below stands for a pause in the input, which ends a transaction unless
// both a start and an end string are set.
const std::string kNoData = "### NO DATA RECEVIED ###\n";

// A filter with start and end strings (either may be empty) and extra rules.
void SetRules(CTagFilterBase& f, const std::string& start, const std::string& end,
              const std::vector<TagFilter>& extra = {}) {
  // An empty string adds no rule, but the member below is still set to empty, which selects the
  // configuration without that string. Rule and member are set together because the rule removes
  // the string from the text while the member delimits transactions.
  if (!start.empty()) f.m_aFilterTable.push_back({start.c_str(), POS_TAG_START});
  if (!end.empty()) f.m_aFilterTable.push_back({end.c_str(), POS_TAG_END});
  f.m_TransactionStart = start.c_str();
  f.m_TransactionEnd = end.c_str();
  for (const TagFilter& r : extra) {
    f.m_aFilterTable.push_back(r);
    // Does by hand what loading a rule file does: the originals of cash-drawer rules are also
    // collected in a list of their own.
    if (r.Replaced == POS_TAG_CASH_DRAWER) f.m_OpenCashRegister.push_back(r.Original);
  }
}

// One call's records, each as a short text: "C:" complete and "I:"
// incomplete display records; "S:", "R:", "E:" and "D:" the stream's start
// notice, record, end notice and cash-drawer notice.
std::string Show(std::vector<FilteredData*>& records, bool stream = false) {
  std::string out;
  for (FilteredData* r : records) {
    if (!out.empty()) out += "|";
    const std::string data = r->data;
    if (!r->bIsEventNotify) {
      // For the stream the complete flag is not shown, so a wrong flag there would not fail a
      // comparison.
      out += (stream ? "R:" : r->bIsCompleteTransaction ? "C:" : "I:") + data;
      // Display expectations contain no "@", so they also require that display records carry no
      // valid log time.
      if (r->logTime.GetStatus() == CDateTime::valid) out += "@";
    } else if (data.compare(0, 19, POS_TAG_START) == 0) {
      out += "S:" + data.substr(19);
    } else if (data.compare(0, 17, POS_TAG_END) == 0) {
      out += "E:" + data.substr(17);
    } else if (data.compare(0, 18, POS_TAG_CASH_DRAWER) == 0) {
      out += "D:" + data.substr(18);
    } else {
      out += "?" + data;
    }
    delete r;
  }
  // The pointers were deleted above, so the vector must be emptied before the next filter call
  // appends to it.
  records.clear();
  return out;
}

// In the first case "xx START a" shows " a": what precedes the start string goes, the space after
// it stays. "b END tail" then completes " ab ", and the stream gives its three records at once. In
// the pause case the marker leaves its line break between the parts, giving " a\nb ", but an
// unfinished record is shown without that trailing break.
TEST(TransactionFilter, ChunkSequencesAgainstEachConfiguration) {
  struct Case {
    const char* name;
    std::string start, end;
    std::vector<std::string> chunks;
    // Must have one entry per chunk, as must stream; the loop indexes both by chunk number. An
    // empty entry means that the call returned no records.
    std::vector<std::string> display;  // per chunk
    std::vector<std::string> stream;   // per chunk ("@": the record has its log time)
  } cases[] = {
      {"both: a transaction over two chunks, the tail without a start string",
       "START",
       "END",
       {"xx START a", "b END tail"},
       {"I: a", "C: ab "},
       {"", "S: ab |R: ab @|E: ab "}},
      {"both: the start string split between chunks",
       "START",
       "END",
       {"xx STA", "RT a END"},
       {"", "C: a "},
       {"", "S: a |R: a @|E: a "}},
      {"both: the end string split between chunks",
       "START",
       "END",
       {"START a EN", "D"},
       {"I: a EN", "C: a "},
       {"", "S: a |R: a @|E: a "}},
      {"both: two transactions in one chunk",
       "START",
       "END",
       {"START a END START b END"},
       {"C: a |C: b "},
       {"S: a |R: a @|E: a |S: b |R: b @|E: b "}},
      {"both: a pause does not end a transaction",
       "START",
       "END",
       {"START a", kNoData, "b END"},
       {"I: a", "I: a", "C: a\nb "},
       {"", "", "S: a\nb |R: a\nb @|E: a\nb "}},
      {"end only: the text after the end string goes",
       "",
       "END",
       {"a END b", "c END"},
       {"C:a ", "C:c "},
       {"S:a |R:a @|E:a ", "S:c |R:c @|E:c "}},
      {"end only: a pause ends the transaction",
       "",
       "END",
       {"abc", kNoData},
       {"I:abc", "C:abc"},
       {"", "S:abc|R:abc@|E:abc"}},
      {"end only: a pause before the end string ends it there",
       "",
       "END",
       {"ab" + kNoData + "c END"},
       {"C:ab|C:c "},
       {"S:ab|R:ab@|E:ab|S:c |R:c @|E:c "}},
      {"none: text without a pause stays pending; the marker never shows",
       "",
       "",
       {"abc", "def", kNoData, "g" + kNoData},
       {"I:abc", "I:abcdef", "C:abcdef", "C:g"},
       {"", "", "S:abcdef|R:abcdef@|E:abcdef", "S:g|R:g@|E:g"}},
      {"start only: the closing start string opens the next transaction",
       "START",
       "",
       {"xx START a START b", kNoData},
       {"C: a |I: b", "C: b"},
       {"S: a |R: a @|E: a ", "S: b|R: b@|E: b"}},
      {"start only: the start string split between chunks",
       "START",
       "",
       {"START a ST", "ART b", kNoData},
       {"I: a ST", "C: a |I: b", "C: b"},
       {"", "S: a |R: a @|E: a ", "S: b|R: b@|E: b"}},
      {"a transaction of line breaks only gives nothing", "", "", {"\r\n\r\n" + kNoData}, {""}, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One filter lives through all chunks of a case, since strings split between chunks are found
    // only by way of the pending text.
    CTagFilterBase f;
    SetRules(f, c.start, c.end);
    std::vector<FilteredData*> out;
    for (size_t i = 0; i < c.chunks.size(); ++i) {
      // No length is passed on, so a chunk reaches the filter as text ending at its first zero
      // byte.
      const BYTE* chunk = reinterpret_cast<const BYTE*>(c.chunks[i].c_str());
      f.FilterDataForDisplay(chunk, out);
      EXPECT_EQ(c.display[i], Show(out)) << "display, chunk " << i;
      f.FilterDataForStreamHanlder(chunk, out);
      EXPECT_EQ(c.stream[i], Show(out, true)) << "stream, chunk " << i;
    }
  }
}

// The strings are sought in the raw chunk, not in the pending text. That is why "AAA" gives two
// notices for "AA", at positions 0 and 1, with no transaction finished, and why a split "DRW"
// gives none.
TEST(TransactionFilter, CashDrawerNoticesComeFirstForEachStringInTheChunk) {
  struct Case {
    std::vector<std::string> chunks;
    std::vector<std::string> stream;
  } cases[] = {
      {{"xDRWyDRW" + kNoData}, {"D:|D:|S:xy|R:xy@|E:xy"}},  // its rule also removes it from the text
      {{"AAA"}, {"D:|D:"}},                                 // overlapping occurrences count
      {{"xDR", "Wy"}, {"", ""}},                            // split between chunks: none
  };
  for (const Case& c : cases) {
    CTagFilterBase f;
    SetRules(f, "", "", {{"DRW", POS_TAG_CASH_DRAWER}, {"AA", POS_TAG_CASH_DRAWER}});
    std::vector<FilteredData*> out;
    for (size_t i = 0; i < c.chunks.size(); ++i) {
      f.FilterDataForStreamHanlder(reinterpret_cast<const BYTE*>(c.chunks[i].c_str()), out);
      EXPECT_EQ(c.stream[i], Show(out, true)) << c.chunks[0] << " chunk " << i;
    }
  }
}

// Rules run one after another over the whole text, so their order matters. With "|" first,
// "L1|L2|HDR rest" has two line breaks before HDR when its rule runs, giving 2 header lines; with
// HDR first the text is still a single line and the count is 0. In "xy" the first rule makes "yy",
// which the second turns into "z". A rule with an empty original does nothing.
TEST(TransactionFilter, RulePassCountsLinesAfterEarlierRules) {
  struct Case {
    const char* name;
    std::vector<TagFilter> rules;
    std::string text;
    std::string data;
    int headerLines, totalLines;
  } cases[] = {
      {"header end on the third line",
       {{"HDR", POS_TAG_HEADER_END}},
       "L1\r\nL2\r\nHDR rest\r\n\r\n",
       "L1\r\nL2\r\n rest",
       2,
       3},
      {"a new line before the header end makes its lines count",
       {{"|", POS_TAG_NEW_LINE}, {"HDR", POS_TAG_HEADER_END}},
       "L1|L2|HDR rest",
       "L1\r\nL2\r\n rest",
       2,
       3},
      {"the same rules the other way round",
       {{"HDR", POS_TAG_HEADER_END}, {"|", POS_TAG_NEW_LINE}},
       "L1|L2|HDR rest",
       "L1\r\nL2\r\n rest",
       0,
       3},
      {"a replacement is not rescanned by its rule", {{"a", "aa"}, {"", "never"}}, "abca", "aabcaa", 0, 1},
      {"later rules see earlier replacements", {{"x", "y"}, {"yy", "z"}}, "xy", "z", 0, 1},
      {"markers of a role are removed",
       {{"S", POS_TAG_START}, {"E", POS_TAG_END}, {"D", POS_TAG_CASH_DRAWER}},
       "SaDbE",
       "ab",
       0,
       1},
  };
  for (const Case& c : cases) {
    CTagFilterBase f;
    // Only the table is filled; the rule pass does not need the start, end and cash-drawer
    // members.
    f.m_aFilterTable = c.rules;
    FilteredData record;
    QvString text = c.text.c_str();
    BOOL flag = FALSE;
    ASSERT_TRUE(f.GetTransactionData(text, record, flag)) << c.name;
    EXPECT_EQ(c.data, std::string(record.data)) << c.name;
    EXPECT_EQ(c.headerLines, record.nHeaderLineNum) << c.name;
    EXPECT_EQ(c.totalLines, record.nTotalLineNum) << c.name;
  }
  CTagFilterBase f;
  FilteredData untouched;
  // Nothing remains of a text made of line breaks, so the call returns FALSE and leaves the record
  // alone. The chunk test above sees the same as a pause that yields no record.
  QvString breaks = "\r\n\n\r";
  BOOL flag = FALSE;
  EXPECT_FALSE(f.GetTransactionData(breaks, untouched, flag));
  EXPECT_TRUE(untouched.data.empty());
}

// Feeds one chunk to both filters; the counts of complete display records
// and of stream records.
std::pair<size_t, size_t> Feed(CTagFilterBase& f, const std::string& chunk, std::string* lastDisplay = nullptr) {
  std::vector<FilteredData*> d, s;
  f.FilterDataForDisplay(reinterpret_cast<const BYTE*>(chunk.c_str()), d);
  f.FilterDataForStreamHanlder(reinterpret_cast<const BYTE*>(chunk.c_str()), s);
  size_t complete = 0;
  for (FilteredData* r : d) {
    // Incomplete display records are left out, whereas the stream count takes in notices, so one
    // finished transaction gives {1, 3}.
    complete += r->bIsCompleteTransaction ? 1 : 0;
    // Overwritten for each record, so the last one wins, complete or not; without records the
    // caller's string keeps its old value.
    if (lastDisplay) *lastDisplay = std::string(r->data);
    delete r;
  }
  for (FilteredData* r : s) delete r;
  return {complete, s.size()};
}

TEST(TransactionFilter, TextThatNeverEndsIsBounded) {
  {
    // More than 1000 transactions in one chunk: the rest comes with the next call.
    CTagFilterBase f;
    SetRules(f, "", "|");
    std::string many;
    // 1500 transactions of one character. The first call returns 1000 of them, with 3 * 1000
    // stream records, and an empty chunk is enough to fetch the other 500 with 1500 records. A
    // third call shows that nothing is left.
    for (int i = 0; i < 1500; ++i) many += "x|";
    EXPECT_EQ(std::make_pair(size_t{1000}, size_t{3000}), Feed(f, many));
    EXPECT_EQ(std::make_pair(size_t{500}, size_t{1500}), Feed(f, ""));
    EXPECT_EQ(std::make_pair(size_t{0}, size_t{0}), Feed(f, ""));
  }
  {
    // Without a delimiter: held up to 10,000 characters, then emitted whole.
    CTagFilterBase f;
    SetRules(f, "", "");
    std::string shown;
    // Exactly 10,000 characters are still held; the one that follows takes the text over the
    // limit, and all 10,001 come out together.
    EXPECT_EQ(std::make_pair(size_t{0}, size_t{0}), Feed(f, std::string(10000, 'a')));
    EXPECT_EQ(std::make_pair(size_t{1}, size_t{3}), Feed(f, "b", &shown));
    EXPECT_EQ(std::string(10000, 'a') + "b", shown);
    EXPECT_EQ(0u, f.PendingLength(true) + f.PendingLength(false));
  }
  {
    // Both strings, the start never arriving: only a window's worth is kept,
    // and a start string split at a chunk's end is still found.
    CTagFilterBase f;
    SetRules(f, "START", "END");
    // 200,000 characters without a start string; the pending text must not grow with them.
    for (int i = 0; i < 200; ++i) Feed(f, std::string(1000, 'x'));
    EXPECT_LE(f.PendingLength(true), 25u);
    EXPECT_LE(f.PendingLength(false), 25u);
    // The tail kept must still contain "ST", so that "ART a END" completes the start string in the
    // next call.
    Feed(f, std::string(1000, 'x') + "ST");
    std::string shown;
    EXPECT_EQ(std::make_pair(size_t{1}, size_t{3}), Feed(f, "ART a END", &shown));
    EXPECT_EQ(" a ", shown);
  }
  {
    // Both strings, a started transaction without end: emitted complete at 64 KiB.
    CTagFilterBase f;
    SetRules(f, "START", "END");
    EXPECT_EQ(std::make_pair(size_t{0}, size_t{0}), Feed(f, "START"));
    // 63 * 1024 = 64,512 characters stay below 65,536 even with the five of "START"; the next 1024
    // reach it.
    for (int i = 0; i < 63; ++i) EXPECT_EQ(std::make_pair(size_t{0}, size_t{0}), Feed(f, std::string(1024, 'y'))) << i;
    EXPECT_EQ(std::make_pair(size_t{1}, size_t{3}), Feed(f, std::string(1024, 'y')));
    EXPECT_EQ(0u, f.PendingLength(true) + f.PendingLength(false));
    std::string shown;
    // After the forced end the filter must look for a start string again and not treat the new
    // text as a continuation.
    EXPECT_EQ(std::make_pair(size_t{1}, size_t{3}), Feed(f, "START b END", &shown));
    EXPECT_EQ(" b ", shown);
  }
}

TEST(TransactionFilter, NullChunkChangesNothing) {
  CTagFilterBase f;
  SetRules(f, "", "");
  Feed(f, "abc");
  // The one null entry shows that a null chunk neither appends to the caller's vector nor clears
  // it.
  std::vector<FilteredData*> out(1, nullptr);
  f.FilterDataForDisplay(nullptr, out);
  f.FilterDataForStreamHanlder(nullptr, out);
  EXPECT_EQ(1u, out.size());
  // The three characters of "abc" are still pending on both sides.
  EXPECT_EQ(3u, f.PendingLength(true));
  EXPECT_EQ(3u, f.PendingLength(false));
}

}  // namespace
}  // namespace postest
