/*
 * Carries up to three output files from temporary names to their final ones. The files are opened,
 * then taken, written and marked done one by one, and errors wait in each entry until the commit.
 * The commit then either renames the whole set or drops it, so one failed file keeps the others
 * from being replaced.
 */
#include "print/printed_files.h"

#include <cerrno>

#include "platform/failure_reports.h"
#include "platform/signals.h"

PrintedFiles::PrintedFiles(const std::string &pdf, const std::string &png, const std::string &single_sheet) {
    files_[kPdf].name = pdf;
    files_[kPng].name = png;
    files_[kSingleSheet].name = single_sheet;
}

void PrintedFiles::open_all() {
    for (File &f : files_) {
        // Files already open or already failed are skipped, so a second call neither reopens a
        // stream nor hides its error.
        if (f.name.empty() || f.stream || f.error) continue;
        f.stream = set_.open(f.name);
        // Zero means no error here, so a failure that left errno at 0 is kept as EIO.
        if (!f.stream) f.error = errno ? errno : EIO;
    }
}

int PrintedFiles::take(int besides) {
    for (int k = 0; k < kCount; ++k) {
        File &f = files_[k];
        if (k == besides || f.name.empty() || f.taken) continue;
        f.taken = true;
        // One that could not be created is done: its failure is kept.
        if (!f.stream) {
            // Counted as done although never written, otherwise all_done would stay false for
            // good.
            f.done = true;
            continue;
        }
        return k;
    }
    return -1;
}

bool PrintedFiles::in_hand_besides(int which) const {
    for (int k = 0; k < kCount; ++k)
        if (k != which && files_[k].taken && !files_[k].done) return true;
    return false;
}

bool PrintedFiles::all_done() const {
    for (const File &f : files_)
        if (!f.name.empty() && !f.done) return false;
    return true;
}

int PrintedFiles::write(int which, const std::function<int(std::FILE *)> &content) {
    File &f = files_[which];
    f.error = content(f.stream);
    // The flush brings out errors on bytes still buffered, such as a full disk, while they can
    // still be tied to this file.
    if (!f.error && std::fflush(f.stream) != 0) f.error = errno ? errno : EIO;
    return f.error;
}

bool PrintedFiles::again(int which) {
    File &f = files_[which];
    if (set_.restart(f.stream) != 0) return false;
    f.error = 0;
    f.taken = f.done = false;
    return true;
}

void PrintedFiles::failed(const std::string &name, int error) {
    set_.discard();
    fail_write(name.c_str(), error);
}

bool PrintedFiles::commit_or_fail() {
    if (stop_or_interrupt_asked()) {
        // Discarding comes first because the next call does not return on a stop signal; after a
        // mere Ctrl-C it does, and the caller gets false.
        set_.discard();
        exit_if_stop_requested();
        return false;
    }
    for (const File &f : files_)
        if (!f.name.empty() && f.error) failed(f.name, f.error);
    const OutputSet::Result r = set_.commit();
    if (r.ok) return true;
    if (r.stopped) {
        exit_if_stop_requested();
        return false;
    }
    fail_write_kept(r.name.c_str(), r.error);
}
