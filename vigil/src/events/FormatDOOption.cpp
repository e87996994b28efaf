/*
 * Turns option text such as "(Camera 1)DO3" into name and pin pairs, here "Camera 1" and 3,
 * appended to result; a malformed piece is reported and skipped.
 */
#include "base/QvAssert.h"
#include "events/MailSettings.h"
#include "events/NotifyAction.h"

void FormatDOOption(QvString option, std::vector<std::pair<QvString, int>>& result) {
  for (const QvString& piece : SplitPieces(option, ";\n")) {
    size_t at = piece.find(")DO");
    int pin = 0;
    if (at == std::string::npos || at < 1 || sscanf(piece.c_str() + at + 1, "DO%d", &pin) != 1) {
      QV_ASSERT_FAILF("digital-output option piece without a pin");
      continue;
    }
    result.emplace_back(QvString(piece.substr(1, at - 1)), pin);
  }
}
