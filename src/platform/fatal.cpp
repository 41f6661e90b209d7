#include "platform/fatal.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "platform/console.h"
#include "platform/exit_status.h"
#include "platform/keyboard.h"
#include "platform/temporary_files.h"

namespace {

FailHook fail_hook = nullptr;
std::atomic<bool> exit_path_installed{false};
std::atomic<int> chosen_status{0};

void run_exit_path() {
    keyboard_end();
    const int error = con_close();
    if (error == 0) return;
    std::fprintf(stderr, "Écriture de la sortie standard impossible : %s\n", std::strerror(error));
    // exit() cannot change its status: an exit path that must, ends here.
    if (chosen_status.load() == 0) {
        // _exit() skips the exit handlers still to come.
        remove_temporary_files_from_signal();
        _exit(kExitStandardOutput);
    }
}

}  // namespace

void set_fail_hook(FailHook hook) { fail_hook = hook; }

void exit_path_install() {
    if (exit_path_installed.exchange(true)) return;
    std::atexit(run_exit_path);
}

void choose_exit_status(int status) {
    if (status != 0) chosen_status.store(status);
}

void fail(int status, const char *format, ...) {
    if (con_line_open()) con_puts("\n");
    con_flush();
    std::va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    choose_exit_status(status);
    if (fail_hook) fail_hook(status);
    std::exit(status);
}
