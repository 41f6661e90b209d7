#include "fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "console.h"

namespace {
FailHook fail_hook = nullptr;
}

void set_fail_hook(FailHook hook) { fail_hook = hook; }

void fail(int status, const char *format, ...) {
    if (con_line_open()) con_puts("\n");
    con_flush();
    std::va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    if (fail_hook) fail_hook(status);
    std::exit(status);
}

void fail_quietly(int status) {
    con_flush();
    if (fail_hook) fail_hook(status);
    std::exit(status);
}
