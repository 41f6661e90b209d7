// A seam for the tests that send a signal while a run is at a given step.
//
// With FRACHEAD_TEST_PAUSE=STEP in the environment, the first thread that
// reaches `test_pause(STEP)` writes "frachead: pause STEP" on standard
// error and waits there, at most a minute, until `resume` says so; then
// the run goes on as it would have.  The variable is read here alone, once;
// without it a call costs one load.  The program's own runs never set it.
//
// By default the pause lasts until a signal asks the run to stop
// (signals.h), or until a little after the first Ctrl-C, so that a second
// one sent soon after finds the run still there.
#pragma once

#include <functional>

void test_pause(const char *step);
void test_pause(const char *step, const std::function<bool()> &resume);

// Whether the variable names a step to pause at: for a stage that, under
// test, holds back from racing ahead of a step the tests pause after.
bool test_pause_armed();
