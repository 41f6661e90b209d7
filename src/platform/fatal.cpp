/*
 * Ends the run in a fixed order: pending console text, the message, then the hook or the exit
 * path.
 */
#include "platform/fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/exit_path.h"

namespace {

FailHook fail_hook = nullptr;

}  // namespace

void set_fail_hook(FailHook hook) { fail_hook = hook; }

void fail(int status, const char *format, ...) {
    if (con_line_open()) con_puts("\n");
    con_flush();
    std::va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    // Must precede the exit path: with 2 recorded, an output step returning 3 does not replace it.
    choose_exit_status(status);
    if (fail_hook) fail_hook(status);
    exit_through_path(status);
}
