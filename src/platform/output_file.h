// A file that appears under its name only once it is whole.
//
// The bytes go to a fresh temporary file beside the final name (in the same
// directory, under a marked name with a random suffix: temporary_files.h),
// created with O_CREAT | O_EXCL | O_NOFOLLOW, so that no link planted in the
// directory is ever written through; `commit` renames it over the final name, which replaces a
// file, a symlink or a hard link standing there without touching what it
// pointed to.  Until then the earlier file (or none) stays under the name, so
// an interruption never leaves half a file there.  The new file gets the
// permissions 0666 less the process's umask, as a file opened plainly would.
// The temporary file is gone on every way out: commit, discard, the
// destructor, and exit() or a fatal signal (temporary_files.h).
#pragma once

#include <cstdio>
#include <string>

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // discards a file that was not committed
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Creates the temporary file for `name`; false, with errno set, when it
    // cannot be created or a directory stands under `name` (EISDIR).
    bool open(const std::string &name);

    // The stream to write to, fully buffered; null when not open.
    std::FILE *stream() const { return stream_; }

    // Flushes and closes the stream, then renames the file over the final
    // name.  Returns 0, or the errno of the step that failed; after a failure
    // the temporary file is gone and the final name is as it was.
    int commit();

    // The two halves of `commit`, for files that appear together
    // (output_set.h): `close` flushes and closes the stream and leaves the
    // whole file under its temporary name; `rename_over` then puts it under
    // the final name.  Each returns 0 or the errno of the failure; a failed
    // `close` or `rename_over` leaves the temporary file to `discard`.
    int close();
    int rename_over();

    // Closes and removes the temporary file, if any.
    void discard();

    // Empties the file, to write it again from its start (what was written
    // could not be finished: memory ran short, say); 0, or the errno of the
    // step that failed.
    int restart();

    const std::string &name() const { return name_; }
    const std::string &temporary_name() const { return temporary_; }

private:
    std::FILE *stream_ = nullptr;
    std::string name_, temporary_;
};

// Whether a file can be written under `name` the way OutputFile writes it,
// asked before the work that makes it: 0 when no directory stands under the
// name, the file there is neither immutable nor append-only (a rename over
// it would fail), and a temporary file can be created and removed beside it;
// otherwise the errno that writing it would meet (EISDIR, EPERM, EACCES,
// EROFS, ...).  Nothing under `name` is touched.
int check_writable(const std::string &name);
