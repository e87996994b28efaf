// The mail client's reading of a DNS reply to its MX query (the exchange
// names of the MX records), from any bytes a name server or a forger sends.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "events/smtp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 70000) return 0;
  std::vector<std::string> names;
  smtpkit::ParseMXReply(data, static_cast<int>(size), names);
  return 0;
}
