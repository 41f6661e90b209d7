// One process at a time in a directory.
#pragma once

// Takes an exclusive lock on `directory` itself (flock on the directory, so
// that no lock file stands among the files) and keeps it until the process
// ends; the system drops it then, however the process ends.  Returns 0, or
// the errno of the failure: EWOULDBLOCK when another process holds it.  It
// never waits.
int lock_directory(const char *directory);
