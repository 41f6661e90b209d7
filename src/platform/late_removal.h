// Files removed on a thread of their own, for a caller that need not wait
// for it: where the file system hands the blocks it frees back to the device
// at once (a mount with discard), removing a file of a few megabytes waits
// on the disk for milliseconds, which the run can spend otherwise.  That
// holds as much for a file that a rename replaces, which is freed by the
// rename: `link_aside` keeps it under a second name until the rename is
// done, and the thread removes that name.
//
// A thread does the removals, in the order given.  It is started by the
// first removal, or ahead of need by `prepare_removals`; it ends once it has
// removed what it was given and nobody holds it: each `prepare_removals`
// holds it until its `release_removals`, so that a stage that will hand
// over files does not wait for a thread to be made then.
//
// Every removal begun is done before the program ends: the exit path waits
// for them (exit_path.h), as `wait_for_removals` does at any time.  A name
// that cannot be removed stays, as unlink() would leave it.  Without a
// thread to do it (none can be had), the removal is done by the caller.
// The names set aside are temporary names (temporary_files.h): a run killed
// before it removed them leaves them to the next run's clean-up.
#pragma once

#include <string>
#include <vector>

void remove_later(std::vector<std::string> paths);
// The same for one name, and at once when not even its name can be held.
void remove_later_or_now(const std::string &path);

// Takes `path` out of its directory at once, under a temporary name, and
// removes it later: 0, or the errno of the failure (ENOENT when nothing
// stood there).  Where no such rename can be made, it is removed at once.
int remove_soon(const std::string &path);

// Before a rename over `name`: when the regular file standing there would
// be freed by it (its only link, with blocks), a second link to it under a
// temporary name beside it, for remove_later once the rename is done (or
// at once, should it fail); otherwise, or when no link can be made, "".
std::string link_aside(const std::string &name);

// Starts the thread that removes them, if there is none yet, and holds it
// until the matching release_removals.
void prepare_removals();
void release_removals();

// Returns once every removal begun before the call is done.
void wait_for_removals();
