// The keyboard: is a key pending?
//
// `kbhit` tells at once whether a key is waiting and never takes it.  It is
// one relaxed atomic load, cheap enough to call after every sample: a watcher
// thread blocked in poll() on the terminal raises the flag when a key arrives
// and then stops watching, because a key that nobody reads stays pending.
//
// Keys are only seen in key mode (`keyboard_begin`): the terminal is switched
// to non-canonical input without echo, and its saved settings come back on
// every way out: `keyboard_end`, exit() (exit_path.h), a signal that ends the
// program, a stop (Ctrl-Z; key mode is set again when the program is
// continued in the foreground; the handlers are those of signals.h).  Entering key mode discards what was typed before it (a second
// Enter after the answer, the LF of a pasted CR LF), so that only a key
// pressed during the run stops it; keys still pending at the end are
// discarded so that they do not spill into the shell.
//
// Job control: the terminal belongs to its foreground process group.  Every
// terminal call here (settings, discarding input, the pause of
// `wait_for_key`) is made only while this program's process group is the
// foreground one, with SIGTTOU blocked around it; the watcher looks at the
// terminal only then too.  So in the background (`bg`) the run goes on
// computing, and what the user types at the shell stops nothing.
//
// Without a terminal on standard input there is no keyboard: key mode does
// nothing, `kbhit` stays false unless `keyboard_press` raises it, and
// `wait_for_key` returns at once.
#pragma once

#include "platform/key_press.h"

inline bool kbhit() { return keyboard_detail::key_pending.load(std::memory_order_relaxed); }

// True when standard input is a terminal.
bool keyboard_present();

// True when standard input is a terminal whose foreground process group is
// this program's.  Async-signal-safe.
bool keyboard_in_foreground();

// Enters key mode (only when standard input is a terminal), discarding what
// was typed until now.
void keyboard_begin();

// Leaves key mode: restores the saved settings and discards pending input.
// Harmless when key mode was never entered; runs again from exit().
void keyboard_end();

// Waits until a key is pending; returns at once when there is no keyboard,
// or while the program is in the background, where no key can reach it.
void wait_for_key();

// Async-signal-safe: discards pending input and puts back the terminal
// settings found at key mode entry (in the foreground only).
void keyboard_restore_from_signal();

// While alive, the terminal is back in its ordinary line mode, so a typed
// line gets its usual editing and echo; key mode resumes afterwards.
class KeyboardPause {
public:
    KeyboardPause();
    ~KeyboardPause();
    KeyboardPause(const KeyboardPause &) = delete;
    KeyboardPause &operator=(const KeyboardPause &) = delete;

private:
    bool resumed_ = false;
};
