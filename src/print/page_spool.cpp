/*
 * Appends each page's bytes to one scratch file and indexes them by page number, so pages may be
 * stored and read back in any order. One mutex covers the file position, the index and the error.
 * A failure to open or write sticks and refuses later stores and reads, while a failed read is
 * reported only to its caller.
 */
#include "print/page_spool.h"

#include <cerrno>

#include "platform/scratch_file.h"

PageSpool::PageSpool(const std::string &directory) {
    file_ = open_scratch_file(directory, "poster-pages");
    if (!file_) error_ = errno ? errno : EIO;
}

PageSpool::~PageSpool() {
    if (file_) std::fclose(file_);
}

bool PageSpool::store(int number, const std::vector<uint8_t> &bytes, std::string digest) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (error_) return false;
    // A read may have moved the shared position, hence the seek; the flush brings out buffered
    // write errors before the page is indexed.
    if (std::fseek(file_, end_, SEEK_SET) != 0 || std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() ||
        std::fflush(file_) != 0) {
        error_ = errno ? errno : EIO;
        return false;
    }
    where_[number] = {end_, static_cast<long>(bytes.size()), std::move(digest)};
    end_ += static_cast<long>(bytes.size());
    return true;
}

bool PageSpool::read(int number, std::vector<uint8_t> &bytes, int &error) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto at = where_.find(number);
    if (error_ || at == where_.end()) {
        error = error_ ? error_ : EIO;
        return false;
    }
    bytes.resize(static_cast<std::size_t>(at->second.length));
    // A short read at end of file need not set errno, so a stale value must not remain.
    errno = 0;
    if (std::fseek(file_, at->second.offset, SEEK_SET) != 0 ||
        std::fread(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        error = errno ? errno : EIO;
        return false;
    }
    return true;
}

int PageSpool::error() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

long PageSpool::size(int number) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto at = where_.find(number);
    return at == where_.end() ? 0 : at->second.length;
}

std::string PageSpool::digest(int number) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto at = where_.find(number);
    return at == where_.end() ? std::string() : at->second.digest;
}
