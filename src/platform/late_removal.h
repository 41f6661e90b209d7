// Files removed on a thread of their own, for a caller that need not wait
// for it: where the file system hands the blocks it frees back to the device
// at once (a mount with discard), removing a file of a few megabytes waits
// on the disk for milliseconds, which the end of a run can spend otherwise.
// A thread does them, in the order given; `prepare_removals` starts it
// ahead of need (at the latest, a removal does), and it ends once it has
// removed what it was given, or once `release_removals` says that nothing
// is coming.
//
// Every removal begun is done before the program ends: the exit path waits
// for them (exit_path.h), as `wait_for_removals` does at any time.  A name
// that cannot be removed stays, as unlink() would leave it.  Without a
// thread to do it (none can be had), the removal is done by the caller.
#pragma once

#include <string>
#include <vector>

void remove_later(std::vector<std::string> paths);

// Starts the thread that removes them, if there is none yet.
void prepare_removals();
// Nothing is coming for the thread started ahead: it ends, if it has
// nothing to do.
void release_removals();

// Returns once every removal begun before the call is done.
void wait_for_removals();
