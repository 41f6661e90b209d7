/*
 * Builds and recognises marked hidden names, and keeps a fixed table of paths to unlink when the
 * process ends. Registering a path takes a slot from kFree through kFilling to kLive, and
 * unregistering it returns the slot to kFree. The atomic state is all that the registering code
 * and the removing walk share to coordinate: the walk reads a path only while its slot is kLive.
 */
#include "platform/temporary_files.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include <limits.h>
#include <unistd.h>

namespace {

// A few files are ever written at once (a page, a job header, a description).
constexpr int kSlots = 16;

enum SlotState : int { kFree, kFilling, kLive };

struct Slot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};

static_assert(std::atomic<int>::is_always_lock_free, "slots are read from signal handlers");

Slot slots[kSlots];

void remove_at_exit() { remove_temporary_files_from_signal(); }

// The marks of the program's own names: files being written, and the earlier
// files kept while a set of new ones replaces them (output_set.h).
constexpr char kMark[] = ".frachead-tmp-";
constexpr char kKeptMark[] = ".frachead-old-";
constexpr char kTailCharacters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kTailLength = 6;

template <std::size_t N>
std::string marked_name(const std::string &name, const char (&mark)[N], unsigned long long suffix) {
    const std::size_t slash = name.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    std::string tail;
    // Writes the suffix in base 36, lowest digit first, and drops what six digits cannot hold. A
    // suffix of 37 gives remainders 1, 1, 0, 0, 0, 0, hence "bbaaaa". The sizes are less one for
    // the terminating NUL.
    for (std::size_t k = 0; k < kTailLength; ++k, suffix /= sizeof kTailCharacters - 1)
        tail.push_back(kTailCharacters[suffix % (sizeof kTailCharacters - 1)]);
    return dir + "." + base + mark + tail;
}

template <std::size_t N>
bool has_mark(const std::string &entry, const char (&mark)[N]) {
    const std::size_t length = N - 1;
    // "." and at least one character of the final name before the mark.
    if (entry.size() < 2 + length + kTailLength || entry[0] != '.') return false;
    // The length check above keeps this unsigned subtraction from wrapping. For
    // ".a.frachead-tmp-bbaaaa", 22 characters with a mark of 14, it gives 2.
    const std::size_t at = entry.size() - kTailLength - length;
    if (entry.compare(at, length, mark) != 0) return false;
    for (std::size_t k = entry.size() - kTailLength; k < entry.size(); ++k)
        if (!std::strchr(kTailCharacters, entry[k]) || entry[k] == '\0') return false;
    return true;
}

}  // namespace

unsigned long long fresh_suffix() {
    static thread_local std::mt19937_64 random{std::random_device{}() ^ static_cast<unsigned long long>(getpid())};
    return random();
}

std::string temporary_name_for(const std::string &name, unsigned long long suffix) {
    return marked_name(name, kMark, suffix);
}

bool is_temporary_file_name(const std::string &entry) { return has_mark(entry, kMark); }

std::string kept_name_for(const std::string &name, unsigned long long suffix) {
    return marked_name(name, kKeptMark, suffix);
}

bool is_kept_file_name(const std::string &entry) { return has_mark(entry, kKeptMark); }

bool temporary_file_register(const char *path) {
    const std::size_t length = std::strlen(path);
    if (length >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return false;
    }
    // A static initialiser runs once, so the exit handler is registered a single time however many
    // paths follow.
    static const bool at_exit = std::atexit(remove_at_exit) == 0;
    (void)at_exit;
    for (Slot &slot : slots) {
        // Reset for each slot, since a failed exchange overwrites it with the state it found.
        int expected = kFree;
        if (!slot.state.compare_exchange_strong(expected, kFilling)) continue;
        std::memcpy(slot.path, path, length + 1);
        // A handler sees the name only once it is whole.
        slot.state.store(kLive);
        return true;
    }
    errno = EMFILE;
    return false;
}

void temporary_file_unregister(const char *path) {
    for (Slot &slot : slots)
        if (slot.state.load() == kLive && std::strcmp(slot.path, path) == 0) {
            // The path bytes stay until the slot is claimed again. A path registered twice loses
            // one slot per call.
            slot.state.store(kFree);
            return;
        }
}

void remove_temporary_files_from_signal() {
    // A signal may interrupt code that is about to read errno, which a failing unlink would
    // change.
    const int saved_errno = errno;
    for (Slot &slot : slots)
        if (slot.state.load() == kLive) unlink(slot.path);
    errno = saved_errno;
}
