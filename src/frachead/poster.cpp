#include "frachead/poster.h"

#include "frachead/plan.h"
#include "frachead/question.h"
#include "platform/console.h"
#include "platform/fatal.h"
#include "platform/job_cleanup.h"
#include "platform/signals.h"

int poster_main() {
    signals_install();
    const uint16_t n = ask_poster_size();
    if (n == 0) fail(kExitNoAnswer, "Aucune taille de poster n'a été donnée : fin de l'entrée.");

    const Plan plan = make_plan(n);
    print_plan_line(plan);
    // Every tile of this run starts as a new job.
    remove_job_files();

    print_closing_messages(plan);
    con_flush();
    return kExitOk;
}
