/*
 * Holds the one pending-key flag and raises it; nothing here lowers it again.
 */
#include "platform/key_press.h"

namespace keyboard_detail {
std::atomic<bool> key_pending{false};
}

static_assert(std::atomic<bool>::is_always_lock_free, "the key flag is raised from signal handlers");

void keyboard_press() { keyboard_detail::key_pending.store(true, std::memory_order_relaxed); }
