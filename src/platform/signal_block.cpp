/*
 * Swaps the calling thread's signal mask for one scope.
 */
#include "platform/signal_block.h"

#include <pthread.h>

SignalsBlocked::SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old_);
}

// Must run on the constructing thread, since masks are per-thread.
SignalsBlocked::~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
