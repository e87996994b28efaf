// The control's tag filter: chunk sequences against rule sets of the four
// modes (start and end texts, end only, none, start only), what the display
// and stream filters make of them, line counts, and pending text that must
// stay bounded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Vistel/pos/DataReceiver.h"
#include "Vistel/pos/TagFilter.h"

namespace {

using vistel::CTagFilterBase;
using vistel::FilteredData;
using vistel::TagFilter;

// Held as std::string so that it can stand in the chunk lists and be joined to other text with a
// plus sign.
const std::string kTagNoData = vistel::kPosMarkerNoData;

// Rules of a set (roles taken as a rule file load takes them).
void SetRules(CTagFilterBase& f, const std::vector<TagFilter>& rules) {
  // If a set has several start or end rules the last one wins, while cash-drawer texts add up. The
  // table order is kept.
  for (const TagFilter& r : rules) {
    f.m_aFilterTable.push_back(r);
    if (r.Replaced == POS_TAG_START) f.m_TransactionStart = r.Original;
    if (r.Replaced == POS_TAG_END) f.m_TransactionEnd = r.Original;
    if (r.Replaced == POS_TAG_CASH_DRAWER) f.m_OpenCashRegister.push_back(r.Original);
  }
}

// One call's records as short texts: "C:"/"I:" complete and incomplete
// display records; "S:", "R:", "E:", "D:" the stream's start notice, record,
// end notice and cash-drawer notice ("@": the record has its log time).
std::string Show(std::vector<FilteredData*>& records, bool stream) {
  // This takes the records over: each is deleted once it is described and the vector is emptied,
  // so the caller can pass the same vector to the next filter call.
  std::string out;
  for (FilteredData* r : records) {
    if (!out.empty()) out += "|";
    const std::string data = r->data;
    if (!r->bIsEventNotify) {
      out += (stream ? "R:" : r->bIsCompleteTransaction ? "C:" : "I:") + data;
      if (r->logTime.GetStatus() == CDateTime::valid) out += "@";
    } else if (data.compare(0, 19, POS_TAG_START) == 0) {
      // The tag "<Transaction Start>" is 19 characters long and the end tag 17, so what remains is
      // the transaction's text. A notice shorter than the tag simply does not match.
      out += "S:" + data.substr(19);
    } else if (data.compare(0, 17, POS_TAG_END) == 0) {
      out += "E:" + data.substr(17);
    } else if (data.compare(0, 18, POS_TAG_CASH_DRAWER) == 0) {
      out += "D:" + data.substr(18);
    } else {
      // No expected text contains a question mark, so a notice of an unknown kind fails the
      // comparison.
      out += "?" + data;
    }
    delete r;
  }
  records.clear();
  return out;
}

// The mode follows from which of the two roles a set fills: both, end only, neither, or start
// only.
const std::vector<TagFilter> kModeA = {{"START", POS_TAG_START}, {"END", POS_TAG_END}};
const std::vector<TagFilter> kModeB = {{"END", POS_TAG_END}};
const std::vector<TagFilter> kModeC = {};
const std::vector<TagFilter> kModeD = {{"START", POS_TAG_START}};

TEST(PosTagFilter, ChunkSequencesAgainstEachMode) {
  struct Case {
    const char* name;
    std::vector<TagFilter> rules;
    std::vector<std::string> chunks;
    std::vector<std::string> display;  // per chunk
    std::vector<std::string> stream;   // per chunk
    // Counts the raw text still held by the stream filter. In the first case "yy" remains, giving
    // 2. In the cash-drawer case the tags count too: "aDRWbDRWc" is 9 although the display shows
    // "abc".
    size_t streamPending;              // after the last chunk
  } cases[] = {
      {"A: the three middle characters; the tail stays pending",
       kModeA,
       {"xxSTARTabcENDyy"},
       {"C:abc"},
       {"S:abc|R:abc@|E:abc"},
       2},
      {"A: a transaction over four chunks: stream silent until the end, display partial then complete",
       kModeA,
       {"xx START a", " b", " c", " END tail"},
       {"I: a", "", "", "C: a b c "},
       {"", "", "", "S: a b c |R: a b c @|E: a b c "},
       5},
      {"A: an end before any start cuts nothing; after a transaction an end alone cuts from the start",
       kModeA,
       {"a END", " START b END", "c END"},
       {"", "C: b ", ""},
       {"", "S: b |R: b @|E: b ", "S:c |R:c |E:c "},
       0},
      {"A: the start text split across two chunks",
       kModeA,
       {"xx STA", "RT a END"},
       {"", "C: a "},
       {"", "S: a |R: a @|E: a "},
       0},
      {"A: two transactions in one chunk",
       kModeA,
       {"START a END START b END"},
       {"C: a |C: b "},
       {"S: a |R: a @|E: a |S: b |R: b @|E: b "},
       0},
      {"A: a pause does not end a transaction (the marker goes, its line feed stays)",
       kModeA,
       {"START a", kTagNoData, "b END"},
       {"I: a", "", "C: a\nb "},
       {"", "", "S: a\nb |R: a\nb @|E: a\nb "},
       0},
      {"B: the end text cuts; a rest without a further end goes",
       kModeB,
       {"a END b"},
       {"C:a "},
       {"S:a |R:a @|E:a "},
       0},
      {"B: the no-data marker ends a transaction without its end text",
       kModeB,
       {"a", kTagNoData},
       {"I:a", "C:a"},
       {"", "S:a|R:a@|E:a"},
       0},
      {"C: the no-data marker flushes the text",
       kModeC,
       {"hello", kTagNoData},
       {"I:hello", "C:hello"},
       {"", "S:hello|R:hello@|E:hello"},
       0},
      {"C: two cash-drawer texts in one chunk give two notices",
       {{"DRW", POS_TAG_CASH_DRAWER}},
       {"aDRWbDRWc"},
       {"I:abc"},
       {"D:|D:"},
       9},
      {"D: the start text that closes a transaction opens the next",
       kModeD,
       {"xx START a START b", kTagNoData},
       {"C: a |I: b", "C: b"},
       {"S: a |R: a @|E: a ", "S: b|R: b@|E: b"},
       0},
  };
  // Both filters get the same chunk in turn, and each keeps its own pending text, so reading for
  // the display takes nothing from the stream. That is why the display can show a partial
  // transaction while the stream stays silent.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTagFilterBase f;
    SetRules(f, c.rules);
    for (size_t i = 0; i < c.chunks.size(); ++i) {
      SCOPED_TRACE("chunk " + std::to_string(i));
      std::vector<FilteredData*> out;
      // The filter receives a pointer without a length, so a chunk ends at its first zero byte.
      const BYTE* chunk = reinterpret_cast<const BYTE*>(c.chunks[i].c_str());
      f.FilterDataForDisplay(chunk, out);
      EXPECT_EQ(Show(out, false), c.display[i]);
      f.FilterDataForStreamHanlder(chunk, out);
      EXPECT_EQ(Show(out, true), c.stream[i]);
    }
    EXPECT_EQ(f.PendingLength(false), c.streamPending);
  }
}

// The set has neither a start nor an end text, so the no-data marker closes the transaction.
TEST(PosTagFilter, NewLineThenHeaderEndCountLines) {
  CTagFilterBase f;
  SetRules(f, {{"\n", POS_TAG_NEW_LINE}, {"==", POS_TAG_HEADER_END}, {"$", "USD "}});
  std::vector<FilteredData*> out;
  const std::string chunk = "SHOP\nROAD 1\n==\ntea $2\ncake $3\n" + kTagNoData;
  f.FilterDataForStreamHanlder(reinterpret_cast<const BYTE*>(chunk.c_str()), out);
  // Start notice, record and end notice come in this order, so index 1 is the record.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(std::string(out[1]->data), "SHOP\r\nROAD 1\r\n\r\ntea USD 2\r\ncake USD 3");
  EXPECT_EQ(out[1]->nHeaderLineNum, 2) << "the line breaks before the header end";
  // The text has four line breaks and so five lines, the empty one after the header included.
  // Breaks at the very end are not part of the text.
  EXPECT_EQ(out[1]->nTotalLineNum, 5);
  // The records are freed but the vector still holds their pointers. The check for an empty vector
  // after the next call therefore relies on the filter clearing its output first.
  for (FilteredData* r : out) delete r;
  // A transaction of line breaks only gives nothing.
  const std::string empty = "\n\n" + kTagNoData;
  f.FilterDataForStreamHanlder(reinterpret_cast<const BYTE*>(empty.c_str()), out);
  EXPECT_TRUE(out.empty());
  // A null chunk is allowed and gives no records.
  f.FilterDataForStreamHanlder(nullptr, out);
  EXPECT_TRUE(out.empty());
}

TEST(PosTagFilter, PendingTextStaysBounded) {
  std::vector<FilteredData*> out;
  // Passes one chunk to the display or the stream filter and hands the records to the caller, who
  // must release them. Clearing the shared vector here keeps two owners from deleting the same
  // record.
  auto feed = [&](CTagFilterBase& f, const std::string& text, bool display) {
    const BYTE* chunk = reinterpret_cast<const BYTE*>(text.c_str());
    display ? f.FilterDataForDisplay(chunk, out) : f.FilterDataForStreamHanlder(chunk, out);
    std::vector<FilteredData*> got = out;
    out.clear();
    return got;
  };
  auto release = [](std::vector<FilteredData*>& v) {
    for (FilteredData* r : v) delete r;
    v.clear();
  };
  {
    SCOPED_TRACE("A: a start whose end never comes is emitted complete at 64 KiB");
    for (bool display : {false, true}) {
      CTagFilterBase f;
      SetRules(f, kModeA);
      std::vector<FilteredData*> got = feed(f, "START", display);
      // The start text alone may or may not give a record, so whatever came is released and not
      // counted.
      release(got);
      size_t complete = 0;
      // 70 chunks of 1000 characters are 70000, more than the 65536 of the limit, so the forced
      // end must fall inside the loop. The loop stops at the first complete record.
      for (int i = 0; i < 70 && complete == 0; ++i) {
        got = feed(f, std::string(1000, 'x'), display);
        // Notices are left out, and so are the partial records that the display gives for each
        // chunk.
        for (FilteredData* r : got) complete += !r->bIsEventNotify && r->bIsCompleteTransaction;
        release(got);
        // Checked after each chunk, because the bound has to hold while the text grows and not
        // just at the end.
        EXPECT_LE(f.PendingLength(display), CTagFilterBase::kStartedLimit);
      }
      EXPECT_EQ(complete, 1u);
    }
  }
  {
    SCOPED_TRACE("A: text before any start keeps only the search window");
    CTagFilterBase f;
    SetRules(f, kModeA);
    for (int i = 0; i < 50; ++i) {
      std::vector<FilteredData*> got = feed(f, std::string(1000, 'y'), false);
      EXPECT_TRUE(got.empty());
    }
    // 50000 characters went in. A short tail has to stay, or a start text split across two chunks
    // would not be found.
    EXPECT_LE(f.PendingLength(false), 25u);
  }
  {
    SCOPED_TRACE("C: past 10000 characters the text is one complete transaction");
    CTagFilterBase f;
    // One character over the limit is enough. Without rules no text could end this transaction, so
    // the length alone does it, and nothing stays pending afterwards.
    std::vector<FilteredData*> got = feed(f, std::string(10001, 'z'), false);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1]->data.size(), 10001u);
    release(got);
    EXPECT_EQ(f.PendingLength(false), 0u);
  }
  {
    SCOPED_TRACE("A: 1001 transactions in one chunk: 1000 now, the rest with the next chunk");
    CTagFilterBase f;
    SetRules(f, kModeA);
    std::string many;
    for (int i = 0; i < 1001; ++i) many += "START t END";
    std::vector<FilteredData*> got = feed(f, many, false);
    // Each transaction gives a start notice, a record and an end notice, so 1000 of them make 3000
    // records.
    EXPECT_EQ(got.size(), 3000u);
    release(got);
    // An empty chunk adds no text, yet it lets the filter go on with what is pending: the last
    // transaction and its three records.
    got = feed(f, "", false);
    EXPECT_EQ(got.size(), 3u);
    release(got);
  }
}

}  // namespace
