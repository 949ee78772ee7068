// Every test program starts with the outbox's state directory inside the
// build tree, so that no test writes into the home of whoever runs it.
// A test that needs a directory of its own sets XDG_STATE_HOME itself.
#include <cstdlib>

namespace {

const bool state_home_set = setenv("XDG_STATE_HOME", RUKO_TEST_STATE_HOME, 1) == 0;

}  // namespace
