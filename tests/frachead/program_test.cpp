// The built program, end to end: pipes for the answer, a pseudo-terminal
// where the terminal matters.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace {

const char kPlanLine1[] = "1 1 -0.670220 -0.379780 -0.100000 0.100000 6654 4582 0.000044 \n";
const char kClosing[] =
    "A l'impression des .bmp, prévoyez une marge de 7.657 mm en horizontal et 8.000 mm en vertical\n"
    "Ca donnera du 600dpi\n"
    "Imprimez en mode Paysage.\nAvec paint shop pro par example\nC'est fini !\n";

TEST(program_test, end_of_input_before_an_answer) {
    TempDir dir;
    RunOptions o;
    o.dir = dir.path();
    o.input = "0\nabc\n";
    const RunResult r = run_program(frachead_exe(), o);
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.err.find("Aucune taille de poster"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("C'est fini"), std::string::npos);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);  // no terminal, no escapes
}

}  // namespace
