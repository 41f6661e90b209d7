/*
 * Takes one step of the careful or the fast bound for a single point, so that tests can inspect
 * it. The point is copied into every lane, the step template advances it, and lane 0 is read back.
 * Two wrappers fix the instruction set; the public functions choose between them.
 */
#include "solver/guarded_step.h"

#include "solver/guarded_bounds.h"
#include "solver/vector_lanes.h"

#pragma GCC diagnostic ignored "-Wpsabi"  // see vector_lanes.h

namespace {

// One step of each bound, lane 0 of L, for the tests.
template <class L>
inline GuardedStep one_step(double x, double y, double d2, bool fast) {
    typedef typename L::D D;
    D vx = D{} + x, vy = D{} + y, vxx = vx * vx, vyy = vy * vy;
    GuardedStep r;
    if (fast) {
        // The fast step carries d2 in units of kFastUnit, so it is scaled here and back
        // afterwards.
        D vd = D{} + d2 / kFastUnit;
        const D code = fast_step<L>(vx, vy, vxx, vyy, vd, D{});
        r.d2 = vd[0] * kFastUnit;  // a power of two: exact
        r.done = fast_result(code[0]) <= 1;
        r.decided = r.done || code[0] < 0;  // a NaN decides nothing
    } else {
        D vd2 = D{} + d2;
        const CarefulStep<L> st = careful_step<L>(vx, vy, vxx, vyy, vd2);
        r.d2 = vd2[0];
        r.decided = L::lane(st.ok, 0);
        r.done = L::lane(st.done, 0);
        r.escaped = L::lane(st.esc, 0);
    }
    r.x = vx[0];
    r.y = vy[0];
    return r;
}

// flatten inlines the template and its lane operations under this target, so the processor must
// have AVX2 and FMA.
__attribute__((target("avx2,fma"), flatten)) GuardedStep fused_step(double x, double y, double d2, bool fast) {
    return one_step<Avx2Lanes>(x, y, d2, fast);
}

__attribute__((flatten)) GuardedStep unfused_step(double x, double y, double d2, bool fast) {
    return one_step<Sse2Lanes>(x, y, d2, fast);
}

}  // namespace

GuardedStep guarded_step(double x, double y, double d2, bool fused) {
    return fused ? fused_step(x, y, d2, false) : unfused_step(x, y, d2, false);
}

GuardedStep guarded_fast_step(double x, double y, double d2, bool fused) {
    return fused ? fused_step(x, y, d2, true) : unfused_step(x, y, d2, true);
}
