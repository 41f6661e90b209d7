// The files of the printed poster: each written under its temporary name,
// on whatever thread takes it, and renamed with the others once all are
// whole, in one place (`commit_or_fail`).
//
// The files, in the order their failures are reported: poster.pdf,
// poster.png, the single sheet; an empty name is a file not asked for.
// Taking a file and marking it done are the caller's to guard; writing one
// file may go on beside the writing of another.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "platform/output_file.h"

class PrintedFiles {
public:
    enum Which { kPdf, kPng, kSingleSheet, kCount };

    PrintedFiles(const std::string &pdf, const std::string &png, const std::string &single_sheet);

    // The next file that nobody writes yet, or -1.
    int take();
    void done(int which) { files_[which].done = true; }
    // Whether a file taken is still being written.
    bool in_hand() const;
    // Whether every file asked for is written.
    bool all_done() const;

    // Creates file `which` under its temporary name and writes it with
    // `content` (which returns 0 or the errno of its failure); a failure is
    // kept for `commit_or_fail`.
    void write(int which, const std::function<int(std::FILE *)> &content);

    // The first failure ends the run with fail_write (status 3, the file and
    // the reason), with nothing left under the temporary names; otherwise
    // every file is renamed to its name.
    void commit_or_fail();

private:
    struct File {
        std::string name;
        OutputFile file;
        int error = 0;  // errno of its creation or of a write
        bool taken = false, done = false;
    };
    [[noreturn]] void failed(const std::string &name, int error);

    File files_[kCount];
};
