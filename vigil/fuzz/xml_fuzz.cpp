// XML settings as the recorder loads them: the element tree over expat, the
// typed getters of the settings helper, and the patrol file loader. Checks
// the tree's promise that a document it wrote reads back the same.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "base/XmlTree.h"
#include "base/XmlUtil.h"
#include "core/PTZSettings.h"

namespace {

volatile size_t g_sink;

void ReadValues(CXmlUtil& xml) {
  QvString text;
  char small[16];
  DWORD dw = 0;
  int i = 0;
  BOOL b = FALSE;
  BYTE bin[16];
  DWORD binLen = sizeof(bin);
  ULONGLONG big = 0;
  ULONG chars = sizeof(small);
  DWORD count = sizeof(small);
  xml.QueryStringValue("Name", text);
  xml.QueryStringValue("Name", small, static_cast<DWORD>(sizeof(small)));
  xml.QueryStringValue("Name", small, &chars);
  xml.QueryStringValueEx(small, "Name", &count);
  xml.QueryDWORDValue("Value", dw);
  xml.QueryIntValue("Value", i);
  xml.QueryBOOLValue("bEnable", b);
  xml.QueryBinaryValue(bin, binLen, "Data");
  xml.QueryValueEx(big, "Big");
  g_sink = g_sink + text.size() + dw + static_cast<unsigned>(i) + b + binLen + big;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 100000) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);

  CXmlTree tree;
  if (tree.LoadString(text) == CXmlTree::XML_LOAD_OK) {
    const std::string written = tree.ToString();
    CXmlTree again;
    if (again.LoadString(written) != CXmlTree::XML_LOAD_OK || again.ToString() != written) {
      fprintf(stderr, "XML tree did not read back what it wrote:\n%s\n", written.c_str());
      abort();
    }
  }

  const std::string path = vigilfuzz::SandboxRoot() + "/etc/nvr/PatrolOpt000.xml";
  if (!vigilfuzz::WriteWholeFile(path, text)) return 0;
  CXmlUtil xml;
  if (xml.Load(path.c_str()) == XMLUTIL_OK) {
    ReadValues(xml);
    DWORD children = 0;
    xml.GetChildCount(children);
    if (xml.OpenChild("Group000") == XMLUTIL_OK) {
      ReadValues(xml);
      xml.GoToParent();
    }
    xml.GoToRoot();
  }
  CPTZSettings::PatrolOpt opt;
  CPTZSettings::GetPatrolGroupSettingFromXML(opt, 0, "127.0.0.1", 0);
  return 0;
}
