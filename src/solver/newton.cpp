/*
 * Runs the scalar Newton loop: step, count, test, until an outcome or the step bound.
 */
#include "solver/newton.h"

#include "solver/newton_step.h"

void converge(float &xx, float &yy, int16_t &rac, int16_t &n) {
    n = 0;
    rac = 0;
    double x = xx, y = yy;
    long steps = 0;
    int16_t outcome;
    do {
        newton_update(x, y, newton_terms(x, y));
        n = static_cast<int16_t>(static_cast<uint16_t>(n) + 1u);
        // Kept apart from n, which wraps after 32767 and never reaches the bound.
        ++steps;
        outcome = newton_outcome(x, y);
    } while (outcome == 0 && steps < kMaxNewtonSteps);
    rac = outcome == 0 ? 4 : outcome;
    xx = static_cast<float>(x);
    yy = static_cast<float>(y);
}
