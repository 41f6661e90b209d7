// Threads other than the main one run with every signal blocked, so that a
// signal always reaches the main thread, interrupts what it is blocked in
// and runs its handler there.  A thread created while a SignalsBlocked is
// alive inherits the full mask.
#pragma once

#include <signal.h>

class SignalsBlocked {
public:
    SignalsBlocked();   // blocks every signal in the calling thread
    ~SignalsBlocked();  // puts the calling thread's mask back
    SignalsBlocked(const SignalsBlocked &) = delete;
    SignalsBlocked &operator=(const SignalsBlocked &) = delete;

private:
    sigset_t old_;
};
