#include "print/printed_files.h"

#include <cerrno>

#include "platform/failure_reports.h"

PrintedFiles::PrintedFiles(const std::string &pdf, const std::string &png, const std::string &single_sheet) {
    files_[kPdf].name = pdf;
    files_[kPng].name = png;
    files_[kSingleSheet].name = single_sheet;
}

int PrintedFiles::take() {
    for (int k = 0; k < kCount; ++k) {
        if (files_[k].name.empty() || files_[k].taken) continue;
        files_[k].taken = true;
        return k;
    }
    return -1;
}

bool PrintedFiles::in_hand() const {
    for (const File &f : files_)
        if (f.taken && !f.done) return true;
    return false;
}

bool PrintedFiles::all_done() const {
    for (const File &f : files_)
        if (!f.name.empty() && !f.done) return false;
    return true;
}

void PrintedFiles::write(int which, const std::function<int(std::FILE *)> &content) {
    File &f = files_[which];
    if (!f.file.open(f.name)) {
        f.error = errno;
        return;
    }
    f.error = content(f.file.stream());
    if (!f.error && std::fflush(f.file.stream()) != 0) f.error = errno ? errno : EIO;
}

void PrintedFiles::failed(const std::string &name, int error) {
    for (File &f : files_) f.file.discard();
    fail_write(name.c_str(), error);
}

void PrintedFiles::commit_or_fail() {
    for (const File &f : files_)
        if (!f.name.empty() && f.error) failed(f.name, f.error);
    for (File &f : files_)
        if (!f.name.empty())
            if (const int error = f.file.commit()) failed(f.name, error);
}
