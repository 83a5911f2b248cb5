// The events a long computation pumps may run another window's command (a
// simulation records its solver's name): the computation's own routine name,
// which its error report gives, is still there when the pump returns.
#include <string>

#include "core/hooks.h"
#include "core/shared_state.h"
#include "tests/support/kv_test.h"

namespace {

class DoEventsTest : public kvtest::KvTest {};

TEST_F(DoEventsTest, ThePumpingRoutineKeepsItsNameWhateverTheEventsRecord)
{
    int pumped = 0;
    kv::hooks().doEvents = [&] {
        ++pumped;
        kv::gCurProc = "SolveHetero";  // a command run by the events
    };
    kv::gCurProc = "MRQMIN1";
    kv::DoEvents();
    EXPECT_EQ(pumped, 1);
    EXPECT_EQ(kv::gCurProc, "MRQMIN1");
}

}  // namespace
