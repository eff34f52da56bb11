// Tcl's inner errors it cannot recover from (Tcl_Panic; Tk on Windows
// without a window system) end the program with the reason in German and
// status 1: never abort() (Linux) or Tcl's illegal instruction (Windows,
// status 0xC000001D). The Windows program without a window system is
// checked under Wine by tests/windows/installer_test.sh.
#include <tcl.h>

#include "gui_support.h"

namespace linkwacht::testing {
namespace {

TEST(TclPanic, EndsTheProgramWithTheReasonInGermanAndStatusOne) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (the test command runs these under Xvfb)";
  // A child of its own, started afresh: no threads of this one inherited.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // From the window's thread and from another thread of the program.
  for (const bool other_thread : {false, true}) {
    SCOPED_TRACE(other_thread ? "another thread" : "the window's thread");
    EXPECT_EXIT(
        {
          tk::Interp tk;
          const auto give_up = [] { Tcl_Panic("Testpanik in %s", "Zeile 7"); };
          if (other_thread) std::thread(give_up).join();
          else give_up();
        },
        ::testing::ExitedWithCode(1),
        "^LinkwachtRidezivaza: Fehler: Das Programmfenster muss beendet werden: Tcl/Tk meldet "
        "einen schweren Fehler: Testpanik in Zeile 7\n$");
  }
}

}  // namespace
}  // namespace linkwacht::testing
