// The viewer's texts by id: the English row (the viewer's tests load no
// translation of these; the translator's own tests cover translating),
// empty for an id of no table.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "Replon/viewer/OutputTexts.h"
#include "Replon/viewer/ViewerText.h"

using namespace replon;

TEST(ViewerText, RowsById) {
  const TextRow rows[] = {{5, "PLAY"}, {6, "Error"}, {5, "second row of 5"}};
  const struct {
    UINT id;
    const char* want;
  } cases[] = {
      {5, "PLAY"},  // the first row of an id
      {6, "Error"},
      {7, ""},  // no row
  };
  for (const auto& c : cases) EXPECT_EQ(TextOfRow(rows, std::size(rows), c.id), c.want) << c.id;
  EXPECT_EQ(TextOfRow(nullptr, 0, 5), "");
  EXPECT_EQ(TranslatedText("Login - "), "Login - ");
}

TEST(ViewerText, TheViewerAndOutputTables) {
  const struct {
    std::string got;
    const char* want;
  } cases[] = {{ViewerText(kViewerTextPlay), "PLAY"}, {ViewerText(kViewerTextNoRecording), "No recording"},
               {ViewerText(kOutTextNoCuePoints), ""},  // the other table's id
               {OutputText(kOutTextError), "Error"},  {OutputText(kOutTextEmptyName), "File name cannot be empty."},
               {OutputText(kViewerTextPlay), ""}};
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}
