// The flag that says a key is pending (`kbhit`, keyboard.h), raised by the
// keyboard's watcher when a key arrives and by the signal handlers when a
// signal counts as one (signals.h).
#pragma once

#include <atomic>

namespace keyboard_detail {
extern std::atomic<bool> key_pending;
}

// Marks a key as pending, as if one had been typed.  Async-signal-safe: the
// interrupt key uses it.
void keyboard_press();
