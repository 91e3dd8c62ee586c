// The plain report of a run, for programs that use the testbed without
// GoogleTest (the host tool, a front end's own test driver).
#include "testbed.h"

#include <cstdlib>

#include "utf8.h"

namespace testbed {

bool Testbed::Report(std::FILE *Out) const {
  for (const std::string &What : Violations_) std::fprintf(Out, "testbed: firmware rule broken: %s\n", What.c_str());
  std::vector<PoolBlock> Leaks = Pool_.Leaks();
  for (const PoolBlock &Block : Leaks) std::fprintf(Out, "testbed: pool buffer still live: %s\n", PoolBlockText(Block).c_str());
  size_t OpenEvents = Events_.OpenCount();
  if (OpenEvents != 0) std::fprintf(Out, "testbed: %zu event(s) still open\n", OpenEvents);
  const EFI_TPL Tpl = Events_.Tpl();
  if (Tpl != TPL_APPLICATION) std::fprintf(Out, "testbed: the TPL is still %s\n", TplName(Tpl).c_str());
  size_t Unstarted = Images_.UnstartedCount();
  if (Unstarted != 0) std::fprintf(Out, "testbed: %zu image(s) loaded and neither started nor unloaded\n", Unstarted);
  return Violations_.empty() && Leaks.empty() && OpenEvents == 0 && Tpl == TPL_APPLICATION && Unstarted == 0;
}

void Testbed::Stop(const std::string &Why) const {
  // The transcript's line ends are CR LF, as a console is given them.
  std::string Transcript;
  for (char Byte : Utf8FromUtf16(Console_.Transcript())) {
    if (Byte != '\r') Transcript.push_back(Byte);
  }
  std::fprintf(stderr, "testbed: %s; stopping the program\n", Why.c_str());
  std::fprintf(stderr, "testbed: the console's transcript, everything written to it:\n%s\n", Transcript.c_str());
  std::fprintf(stderr, "testbed: the console's screen as it stands (%dx%d):\n%s\n", Console_.Columns(), Console_.Rows(),
               Console_.ScreenText().c_str());
  std::fprintf(stderr, "testbed: end of the console\n");
  std::fflush(stderr);
  std::abort();
}

}  // namespace testbed
