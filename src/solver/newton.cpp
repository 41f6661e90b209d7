#include "solver/newton.h"

void converge(float &xx, float &yy, int16_t &rac, int16_t &n) {
    n = 0;
    rac = 0;
    double x = xx, y = yy;
    double e, a, b, c, d, q;
    long steps = 0;
    int16_t outcome;
    do {
        // One Newton step.  Every line is one x87 evaluation, rounded to
        // double where it is stored; later lines use the stored values.
        e = static_cast<double>(static_cast<extended>(x) * x - static_cast<extended>(y) * y);
        a = static_cast<double>(((static_cast<extended>(e) * x - ((2 * static_cast<extended>(x)) * y) * y) -
                                 static_cast<extended>(x) / 2) -
                                0.5);
        b = static_cast<double>(3 * static_cast<extended>(e) - 0.5);
        c = static_cast<double>((6 * static_cast<extended>(x)) * y);
        d = static_cast<double>((static_cast<extended>(e) * y + ((2 * static_cast<extended>(x)) * x) * y) -
                                static_cast<extended>(y) / 2);
        q = static_cast<double>(static_cast<extended>(b) * b + static_cast<extended>(c) * c);
        x = static_cast<double>(x - (static_cast<extended>(a) * b + static_cast<extended>(c) * d) / q);
        y = static_cast<double>(y - (static_cast<extended>(d) * b - static_cast<extended>(c) * a) / q);
        n = static_cast<int16_t>(static_cast<uint16_t>(n) + 1u);
        ++steps;

        // All four tests, in this order; a later one that holds wins.
        outcome = 0;
        if (sqr(static_cast<double>(static_cast<extended>(x) - 1)) + static_cast<extended>(y) * y < 0.0001)
            outcome = 1;
        if (sqr(static_cast<double>(static_cast<extended>(x) + 0.5)) +
                sqr(static_cast<double>(static_cast<extended>(y) - 0.5)) <
            0.0001)
            outcome = 2;
        if (sqr(static_cast<double>(static_cast<extended>(x) + 0.5)) +
                sqr(static_cast<double>(static_cast<extended>(y) + 0.5)) <
            0.0001)
            outcome = 3;
        if (static_cast<extended>(x) * x + static_cast<extended>(y) * y > 1e9) outcome = 4;
    } while (outcome == 0 && steps < kMaxNewtonSteps);
    rac = outcome == 0 ? 4 : outcome;
    xx = static_cast<float>(x);
    yy = static_cast<float>(y);
}
