/*
 * Prepares the working directory for a poster run: locks it, undoes a poster replacement that was
 * cut short, deletes temporaries and old job files, and reports pages that lie outside the current
 * poster. The deletions pick files by name alone and cannot tell a dead run's files from a live
 * one's, so the lock has to be held before them. Errors end the run through fail with a message,
 * except that a file already gone counts as deleted.
 */
#include "frachead/job_cleanup.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "geometry/tile_files.h"
#include "inclus/gestfich.h"
#include "platform/console.h"
#include "platform/directory.h"
#include "platform/directory_lock.h"
#include "platform/exit_status.h"
#include "platform/fatal.h"
#include "platform/file_open.h"
#include "platform/late_removal.h"
#include "platform/output_set.h"
#include "platform/temporary_files.h"

namespace {

// Callers use what they listed without a return after this call, so it must not come back to them.
[[noreturn]] void unreadable_directory(const char *directory, int error) {
    fail(kExitWrite, "Lecture du répertoire '%s' impossible : %s", directory, file_error_text(error));
}

// "img004.bmp à img008.bmp" for a run of consecutive numbers, the name alone
// for one.
std::string page_range(int first, int last) {
    std::string text = tile_file_name(first);
    if (last > first) text += " à " + tile_file_name(last);
    return text;
}

}  // namespace

void take_working_directory(const char *directory) {
    const int error = lock_directory(directory);
    // EWOULDBLOCK means that another process holds the lock. Other errors give the same exit
    // status, but their message carries the system's reason.
    if (error == EWOULDBLOCK) fail(kExitBusy, "Un autre frachead travaille déjà dans ce répertoire.");
    if (error)
        fail(kExitBusy, "Verrouillage du répertoire de travail '%s' impossible : %s", directory,
             file_error_text(error));
}

void remove_job_files(const char *directory) {
    // Names are gathered first: removing entries while the directory is being
    // read may hide or repeat others.
    int error = 0;
    const std::vector<std::string> names = directory_files(directory, &error);
    // Tested before the loop, so a failed listing deletes nothing.
    if (error) unreadable_directory(directory, error);
    for (const std::string &name : names) {
        if (!is_job_file_name(name.c_str())) continue;
        // Out of the way at once; its blocks are freed while the run goes on.
        const int failure = remove_soon(std::string(directory) + "/" + name);
        // Gone already is as good as removed.
        if (failure && failure != ENOENT)
            fail(kExitWrite, "Suppression de l'ancien fichier de travail '%s' impossible : %s", name.c_str(),
                 file_error_text(failure));
    }
}

namespace {

// Takes its list by value, so sorting leaves the caller's order alone. The sort makes the message
// independent of the order in which the names were gathered; an empty list gives an empty text.
std::string joined(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string &name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// What follows the last slash, or the whole path when it has none: "a/poster.pdf" gives
// "poster.pdf".
std::string base_name(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void remove_leftover_temporaries(const char *directory) {
    // A printed poster whose files were being replaced when the run was
    // killed: the earlier files go back under their names.
    const RecoveredOutputs recovered = recover_output_set(directory);
    // A failed recovery ends the run here, before the sweep below has deleted any temporary.
    if (recovered.error)
        fail(kExitWrite, "Remise en place du poster précédent impossible : '%s' : %s", recovered.failed.c_str(),
             file_error_text(recovered.error));
    // Two outcomes are told apart: files whose earlier version is back in place, and new files
    // that had no earlier version and were taken away.
    std::vector<std::string> restored, fresh;
    for (const std::string &name : recovered.restored) restored.push_back(base_name(name));
    for (const std::string &name : recovered.removed) fresh.push_back(base_name(name));
    if (!restored.empty() || !fresh.empty()) {
        // Ends a line still open on the console, so that the message starts on a line of its own.
        if (con_line_open()) con_puts("\n");
        if (!restored.empty())
            con_printf("Remplacement du poster interrompu par un calcul précédent : %s remis tels qu'avant\n",
                       joined(restored).c_str());
        if (!fresh.empty())
            con_printf("Remplacement du poster interrompu par un calcul précédent : %s, qui n'existait pas avant, "
                       "retiré\n",
                       joined(fresh).c_str());
    }

    int error = 0;
    // Listed only after the recovery, so the sweep works on the directory as the recovery left it.
    std::vector<std::string> names = directory_files(directory, &error);
    if (error) unreadable_directory(directory, error);
    // Starts from the files the recovery itself dropped, so that one message at the end names them
    // along with those swept here.
    std::vector<std::string> removed = recovered.dropped;
    for (const std::string &name : names) {
        if (!is_temporary_file_name(name)) continue;
        const int failure = remove_file(std::string(directory) + "/" + name);
        if (failure && failure != ENOENT)
            fail(kExitWrite, "Suppression du fichier temporaire '%s' impossible : %s", name.c_str(),
                 file_error_text(failure));
        // Reached for a file that had already gone too, so it is named in the message like the
        // others.
        removed.push_back(name);
    }
    if (removed.empty()) return;
    if (con_line_open()) con_puts("\n");
    con_printf("Fichiers temporaires d'un calcul interrompu supprimés : %s\n", joined(removed).c_str());
}

// Deletes nothing, only tells the user. Pages are numbered from 0, so a poster of 4 pages owns 0
// to 3 and any page file numbered 4 or more belongs to another one.
void report_other_pages(int pages, const char *directory) {
    int error = 0;
    std::vector<int> others;
    for (const std::string &name : directory_files(directory, &error)) {
        const int number = tile_file_number(name.c_str());
        if (number >= pages) others.push_back(number);
    }
    // Can wait until after the loop, which only collects numbers; nothing has been printed yet.
    if (error) unreadable_directory(directory, error);
    if (others.empty()) return;
    // The grouping below compares neighbours only, so consecutive numbers must be side by side.
    std::sort(others.begin(), others.end());
    std::string text;
    std::size_t k = 0;
    while (k < others.size()) {
        // From k, end moves to the last index of a run of consecutive numbers. With 4, 5, 7 the
        // first pass stops at index 1 and writes "img004.bmp à img005.bmp", then the second starts
        // at index 2 and adds ", img007.bmp".
        std::size_t end = k;
        while (end + 1 < others.size() && others[end + 1] == others[end] + 1) ++end;
        if (!text.empty()) text += ", ";
        text += page_range(others[k], others[end]);
        // Since end is at least k, each pass moves forward and the loop ends.
        k = end + 1;
    }
    if (con_line_open()) con_puts("\n");
    con_printf("%s : %s\n", text.c_str(),
               others.size() == 1 ? "page d'un autre poster, laissée telle quelle"
                                  : "pages d'un autre poster, laissées telles quelles");
}
