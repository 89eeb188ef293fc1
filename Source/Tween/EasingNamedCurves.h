/*
 * Lets a caller that always wants the same curve write a plain function call: each template passes
 * its four arguments unchanged to one Easing::ease instantiation, and the index there picks the
 * shape at compile time. The functions stand in index order, the straight line at 0 and then
 * blocks of 32 for Power, Back, Elastic, Bounce and Sine. A name and its curve are tied only by
 * the literal in the body, so a wrong literal within 0..160 still compiles and runs another curve.
 * No state is kept between calls and time is not clamped, so a caller that must stop at the end
 * value has to limit the time itself.
 */
#pragma once
// Every easing curve by name (ease + the EasingType enumerator), for callers
// that use one fixed curve, over float or any middleware vector:
// easeLinear(from, to, duration, time) interpolates in a straight line.
#include "Tween/EasingCurves.h"

namespace Vaskel {

template <class T>
inline T easeLinear(const T& s, const T& e, const float& d, const float& t)
{
    // Index 0 has no entry in curveShape; ease handles it in its own branch. From 10 to 20 over
    // 1000, time 250 gives 12.5 and time 1500 runs on to 25. A duration of 0 returns e before the
    // division.
    return Easing::ease<T, 0>(s, e, d, t);
}

// The digit in a Power name is the exponent N. In this block In is index 2N-3, Out 2N-2, InOut
// 2N+13 and OutIn 2N+14, so N = 2 gives 1, 2, 17 and 18.
template <class T>
inline T easePowerIn2(const T& s, const T& e, const float& d, const float& t)
{
    // The weight is (t/d)^2, so the value starts at rest: from 0 to 100 over 1000, time 500 gives
    // 25.
    return Easing::ease<T, 1>(s, e, d, t);
}

// Out works from the time left, u = (d - t)/d, and measures back from the end value. From 0 to 100
// at half time, u^2 is 0.25 and the result is 100 - 25 = 75, the mirror of the In curve's 25.
template <class T>
inline T easePowerOut2(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 2>(s, e, d, t);
}

// An odd exponent keeps the sign of a negative time and an even one loses it. From 0 to 100, half
// a duration before the start, this curve gives -12.5, while easePowerIn2 gives +25.
template <class T>
inline T easePowerIn3(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 3>(s, e, d, t);
}

// Past the end u turns negative, and the parity of the exponent decides what happens. From 0 to
// 100 at 1.5 durations, this curve carries on to 112.5, while easePowerOut2 turns back to 75.
template <class T>
inline T easePowerOut3(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 4>(s, e, d, t);
}

template <class T>
inline T easePowerIn4(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 5>(s, e, d, t);
}

template <class T>
inline T easePowerOut4(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 6>(s, e, d, t);
}

// The exponent sets how long the value lingers near the start: from 0 to 100 at half time the
// weight is 1/32, about 3.1.
template <class T>
inline T easePowerIn5(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 7>(s, e, d, t);
}

template <class T>
inline T easePowerOut5(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 8>(s, e, d, t);
}

template <class T>
inline T easePowerIn6(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 9>(s, e, d, t);
}

template <class T>
inline T easePowerOut6(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 10>(s, e, d, t);
}

template <class T>
inline T easePowerIn7(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 11>(s, e, d, t);
}

template <class T>
inline T easePowerOut7(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 12>(s, e, d, t);
}

template <class T>
inline T easePowerIn8(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 13>(s, e, d, t);
}

template <class T>
inline T easePowerOut8(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 14>(s, e, d, t);
}

// The highest Power exponent: at half time the weight is 1/512, so a move from 0 to 100 has
// reached only about 0.2 and nearly all of the travel falls in the last part.
template <class T>
inline T easePowerIn9(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 15>(s, e, d, t);
}

// The mirror of the In curve with this exponent: from 0 to 100 the value is already about 99.8 at
// half time.
template <class T>
inline T easePowerOut9(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 16>(s, e, d, t);
}

// The In curve runs to the midpoint of the two values in the first half of the time, then the Out
// curve runs from there to the end. From 0 to 100 over 1000, time 250 gives 50 * 0.25 = 12.5 and
// time 750 gives 100 - 50 * 0.25 = 87.5.
template <class T>
inline T easePowerInOut2(const T& s, const T& e, const float& d, const float& t)
{
    // Time exactly d/2 belongs to the second half. There u is 1, so the Out curve returns its own
    // start, the midpoint, and the two halves join.
    return Easing::ease<T, 17>(s, e, d, t);
}

// The same halves in the opposite order, so the value slows to a stop at the midpoint instead of
// at the ends. From 0 to 100 over 1000, time 250 gives 37.5 and time 750 gives 62.5.
template <class T>
inline T easePowerOutIn2(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 18>(s, e, d, t);
}

template <class T>
inline T easePowerInOut3(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 19>(s, e, d, t);
}

template <class T>
inline T easePowerOutIn3(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 20>(s, e, d, t);
}

template <class T>
inline T easePowerInOut4(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 21>(s, e, d, t);
}

template <class T>
inline T easePowerOutIn4(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 22>(s, e, d, t);
}

template <class T>
inline T easePowerInOut5(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 23>(s, e, d, t);
}

template <class T>
inline T easePowerOutIn5(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 24>(s, e, d, t);
}

template <class T>
inline T easePowerInOut6(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 25>(s, e, d, t);
}

template <class T>
inline T easePowerOutIn6(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 26>(s, e, d, t);
}

template <class T>
inline T easePowerInOut7(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 27>(s, e, d, t);
}

template <class T>
inline T easePowerOutIn7(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 28>(s, e, d, t);
}

template <class T>
inline T easePowerInOut8(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 29>(s, e, d, t);
}

template <class T>
inline T easePowerOutIn8(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 30>(s, e, d, t);
}

// The exponent works inside each half, on that half's own time fraction. From 0 to 100 over 1000,
// time 250 is x = 0.5 of the first half and gives 50/512, about 0.1.
template <class T>
inline T easePowerInOut9(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 31>(s, e, d, t);
}

// Stays close to the midpoint for much of its time: from 0 to 100 over 1000, it is about 49.9 at
// time 250 and about 50.1 at time 750.
template <class T>
inline T easePowerOutIn9(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 32>(s, e, d, t);
}

// Back curves leave the range between the two values, so a caller that needs a bounded result,
// such as an opacity, must clamp it. From 0 to 100 over 1000, this one first dips to about -10
// near time 232, then climbs to 100.
template <class T>
inline T easeBackIn2(const T& s, const T& e, const float& d, const float& t)
{
    // Back indices are the Power ones plus 32 for the same exponent and mode: In 2 is 1 + 32 = 33.
    return Easing::ease<T, 33>(s, e, d, t);
}

// The dip of the In curve becomes an overshoot before the end: from 0 to 100 over 1000, the value
// peaks at about 110 near time 768 and then settles back to 100.
template <class T>
inline T easeBackOut2(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 34>(s, e, d, t);
}

// The exponent moves the dip but not its depth, since the constants hold it at a tenth of the
// distance. With exponent 3 the low point comes near 0.42 of the duration, against 0.23 with
// exponent 2.
template <class T>
inline T easeBackIn3(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 35>(s, e, d, t);
}

template <class T>
inline T easeBackOut3(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 36>(s, e, d, t);
}

template <class T>
inline T easeBackIn4(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 37>(s, e, d, t);
}

template <class T>
inline T easeBackOut4(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 38>(s, e, d, t);
}

template <class T>
inline T easeBackIn5(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 39>(s, e, d, t);
}

template <class T>
inline T easeBackOut5(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 40>(s, e, d, t);
}

template <class T>
inline T easeBackIn6(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 41>(s, e, d, t);
}

template <class T>
inline T easeBackOut6(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 42>(s, e, d, t);
}

template <class T>
inline T easeBackIn7(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 43>(s, e, d, t);
}

template <class T>
inline T easeBackOut7(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 44>(s, e, d, t);
}

template <class T>
inline T easeBackIn8(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 45>(s, e, d, t);
}

template <class T>
inline T easeBackOut8(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 46>(s, e, d, t);
}

// The dip comes latest here, near 0.776 of the duration, still a tenth of the distance deep.
// Exponent 9 is also the last entry of kBackConstants, so a higher one would need the table to
// grow first.
template <class T>
inline T easeBackIn9(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 47>(s, e, d, t);
}

template <class T>
inline T easeBackOut9(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 48>(s, e, d, t);
}

// Each half covers half the distance, so the excursions halve too: from 0 to 100 the value dips to
// about -5 in the first half and peaks at about 105 in the second.
template <class T>
inline T easeBackInOut2(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 49>(s, e, d, t);
}

// The excursions lie around the midpoint here, not outside the ends: from 0 to 100 the first half
// peaks at about 55 and the second dips to about 45 before it climbs to 100.
template <class T>
inline T easeBackOutIn2(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 50>(s, e, d, t);
}

template <class T>
inline T easeBackInOut3(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 51>(s, e, d, t);
}

template <class T>
inline T easeBackOutIn3(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 52>(s, e, d, t);
}

template <class T>
inline T easeBackInOut4(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 53>(s, e, d, t);
}

template <class T>
inline T easeBackOutIn4(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 54>(s, e, d, t);
}

template <class T>
inline T easeBackInOut5(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 55>(s, e, d, t);
}

template <class T>
inline T easeBackOutIn5(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 56>(s, e, d, t);
}

template <class T>
inline T easeBackInOut6(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 57>(s, e, d, t);
}

template <class T>
inline T easeBackOutIn6(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 58>(s, e, d, t);
}

template <class T>
inline T easeBackInOut7(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 59>(s, e, d, t);
}

template <class T>
inline T easeBackOutIn7(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 60>(s, e, d, t);
}

template <class T>
inline T easeBackInOut8(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 61>(s, e, d, t);
}

template <class T>
inline T easeBackOutIn8(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 62>(s, e, d, t);
}

template <class T>
inline T easeBackInOut9(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 63>(s, e, d, t);
}

template <class T>
inline T easeBackOutIn9(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 64>(s, e, d, t);
}

// The exponent is applied to the time fraction before the decaying sine, so it shifts the swings
// in time without changing their height. From 0 to 100 over 1000, the value swings down to about
// -35 near time 922 and then shoots up to 100.
template <class T>
inline T easeElasticIn2(const T& s, const T& e, const float& d, const float& t)
{
    // The sine has not quite died out at time 0: the weight there is about -0.000488, so a move
    // from 0 to 100 starts at about -0.05 and not exactly at 0.
    return Easing::ease<T, 65>(s, e, d, t);
}

// The swings come first here: from 0 to 100 over 1000, the value passes about 135 near time 78 and
// then rings down towards 100.
template <class T>
inline T easeElasticOut2(const T& s, const T& e, const float& d, const float& t)
{
    // At time = duration the small remainder of the sine is still there, so 0 to 100 ends at about
    // 100.05. CTweenValue::update covers this by storing the end value itself when the timer runs
    // out; a direct caller that needs the exact end must do the same.
    return Easing::ease<T, 66>(s, e, d, t);
}

template <class T>
inline T easeElasticIn3(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 67>(s, e, d, t);
}

template <class T>
inline T easeElasticOut3(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 68>(s, e, d, t);
}

template <class T>
inline T easeElasticIn4(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 69>(s, e, d, t);
}

template <class T>
inline T easeElasticOut4(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 70>(s, e, d, t);
}

template <class T>
inline T easeElasticIn5(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 71>(s, e, d, t);
}

template <class T>
inline T easeElasticOut5(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 72>(s, e, d, t);
}

template <class T>
inline T easeElasticIn6(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 73>(s, e, d, t);
}

template <class T>
inline T easeElasticOut6(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 74>(s, e, d, t);
}

template <class T>
inline T easeElasticIn7(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 75>(s, e, d, t);
}

template <class T>
inline T easeElasticOut7(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 76>(s, e, d, t);
}

template <class T>
inline T easeElasticIn8(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 77>(s, e, d, t);
}

template <class T>
inline T easeElasticOut8(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 78>(s, e, d, t);
}

// With exponent 9 the last deep swing is squeezed close to the end: the point that exponent 2
// reaches at 0.922 of the duration comes here at about 0.982. Coarse frame steps can pass over it.
template <class T>
inline T easeElasticIn9(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 79>(s, e, d, t);
}

template <class T>
inline T easeElasticOut9(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 80>(s, e, d, t);
}

template <class T>
inline T easeElasticInOut2(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 81>(s, e, d, t);
}

// The strong swings sit at the two ends of the time: from 0 to 100 over 1000, about 67.7 near time
// 39 and about 32.3 near time 961.
template <class T>
inline T easeElasticOutIn2(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 82>(s, e, d, t);
}

template <class T>
inline T easeElasticInOut3(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 83>(s, e, d, t);
}

template <class T>
inline T easeElasticOutIn3(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 84>(s, e, d, t);
}

template <class T>
inline T easeElasticInOut4(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 85>(s, e, d, t);
}

template <class T>
inline T easeElasticOutIn4(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 86>(s, e, d, t);
}

template <class T>
inline T easeElasticInOut5(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 87>(s, e, d, t);
}

template <class T>
inline T easeElasticOutIn5(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 88>(s, e, d, t);
}

template <class T>
inline T easeElasticInOut6(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 89>(s, e, d, t);
}

template <class T>
inline T easeElasticOutIn6(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 90>(s, e, d, t);
}

template <class T>
inline T easeElasticInOut7(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 91>(s, e, d, t);
}

template <class T>
inline T easeElasticOutIn7(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 92>(s, e, d, t);
}

template <class T>
inline T easeElasticInOut8(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 93>(s, e, d, t);
}

template <class T>
inline T easeElasticOutIn8(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 94>(s, e, d, t);
}

template <class T>
inline T easeElasticInOut9(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 95>(s, e, d, t);
}

template <class T>
inline T easeElasticOutIn9(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 96>(s, e, d, t);
}

// Bounce exponents begin at 1, where the time fraction is used as it is, so In is index 2N+95
// here. Within the duration the value stays between the two ends: from 0 to 100 over 1000, it
// rises to 25 near time 455, is back at 0 near 636 and then goes up to 100.
template <class T>
inline T easeBounceIn1(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 97>(s, e, d, t);
}

// From 0 to 100 over 1000, the value first hits 100 near time 364, falls back to 75 near 545, to
// 93.75 near 818 and to about 98.4 near 955, with a return to 100 after each fall.
template <class T>
inline T easeBounceOut1(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 98>(s, e, d, t);
}

// A higher exponent makes a Bounce In arrive sooner, the reverse of Power, because it shrinks the
// fraction of time left. From 0 to 100 at half time, exponent 1 gives about 23.4 and this curve
// about 52.7.
template <class T>
inline T easeBounceIn2(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 99>(s, e, d, t);
}

template <class T>
inline T easeBounceOut2(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 100>(s, e, d, t);
}

template <class T>
inline T easeBounceIn3(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 101>(s, e, d, t);
}

template <class T>
inline T easeBounceOut3(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 102>(s, e, d, t);
}

template <class T>
inline T easeBounceIn4(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 103>(s, e, d, t);
}

template <class T>
inline T easeBounceOut4(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 104>(s, e, d, t);
}

template <class T>
inline T easeBounceIn5(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 105>(s, e, d, t);
}

template <class T>
inline T easeBounceOut5(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 106>(s, e, d, t);
}

template <class T>
inline T easeBounceIn6(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 107>(s, e, d, t);
}

template <class T>
inline T easeBounceOut6(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 108>(s, e, d, t);
}

template <class T>
inline T easeBounceIn7(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 109>(s, e, d, t);
}

template <class T>
inline T easeBounceOut7(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 110>(s, e, d, t);
}

template <class T>
inline T easeBounceIn8(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 111>(s, e, d, t);
}

// A higher exponent delays a Bounce Out: the first hit on the end value comes at about 0.88 of the
// duration, against 0.36 with exponent 1, and the rebounds are packed into what remains.
template <class T>
inline T easeBounceOut8(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 112>(s, e, d, t);
}

// The small bounces lie at the two ends of the time. From 0 to 100 over 1000, time 250 gives about
// 11.7 and time 750 about 88.3.
template <class T>
inline T easeBounceInOut1(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 113>(s, e, d, t);
}

// The value bounces against the midpoint from both sides: from 0 to 100 over 1000, it first
// touches 50 near time 182 and leaves it for good near time 818.
template <class T>
inline T easeBounceOutIn1(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 114>(s, e, d, t);
}

template <class T>
inline T easeBounceInOut2(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 115>(s, e, d, t);
}

template <class T>
inline T easeBounceOutIn2(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 116>(s, e, d, t);
}

template <class T>
inline T easeBounceInOut3(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 117>(s, e, d, t);
}

template <class T>
inline T easeBounceOutIn3(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 118>(s, e, d, t);
}

template <class T>
inline T easeBounceInOut4(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 119>(s, e, d, t);
}

template <class T>
inline T easeBounceOutIn4(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 120>(s, e, d, t);
}

template <class T>
inline T easeBounceInOut5(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 121>(s, e, d, t);
}

template <class T>
inline T easeBounceOutIn5(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 122>(s, e, d, t);
}

template <class T>
inline T easeBounceInOut6(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 123>(s, e, d, t);
}

template <class T>
inline T easeBounceOutIn6(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 124>(s, e, d, t);
}

template <class T>
inline T easeBounceInOut7(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 125>(s, e, d, t);
}

template <class T>
inline T easeBounceOutIn7(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 126>(s, e, d, t);
}

template <class T>
inline T easeBounceInOut8(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 127>(s, e, d, t);
}

template <class T>
inline T easeBounceOutIn8(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 128>(s, e, d, t);
}

// Exponent 1 is a case of its own: the weight is 1 - cos of the quarter-turn angle, not a power of
// the sine. From 0 to 100 at half time it gives about 29.3.
template <class T>
inline T easeSineIn1(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 129>(s, e, d, t);
}

// The weight is the plain sine, which gives about 70.7 from 0 to 100 at half time. Past the end it
// turns back instead of running on: at twice the duration it is at the start value again.
template <class T>
inline T easeSineOut1(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 130>(s, e, d, t);
}

// From exponent 2 on, In is a power of the sine, which is flat at the end as well as at the start.
// From 0 to 100 at half time it gives 50, more than exponent 1 (29.3) or exponent 3 (35.4), so the
// series does not rise evenly from 1.
template <class T>
inline T easeSineIn2(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 131>(s, e, d, t);
}

// The weight is 1 - cos^2, which equals sin^2, so apart from rounding this is the same curve as
// easeSineIn2. The two modes differ for the other exponents.
template <class T>
inline T easeSineOut2(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 132>(s, e, d, t);
}

template <class T>
inline T easeSineIn3(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 133>(s, e, d, t);
}

template <class T>
inline T easeSineOut3(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 134>(s, e, d, t);
}

template <class T>
inline T easeSineIn4(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 135>(s, e, d, t);
}

template <class T>
inline T easeSineOut4(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 136>(s, e, d, t);
}

template <class T>
inline T easeSineIn5(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 137>(s, e, d, t);
}

template <class T>
inline T easeSineOut5(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 138>(s, e, d, t);
}

template <class T>
inline T easeSineIn6(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 139>(s, e, d, t);
}

template <class T>
inline T easeSineOut6(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 140>(s, e, d, t);
}

template <class T>
inline T easeSineIn7(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 141>(s, e, d, t);
}

template <class T>
inline T easeSineOut7(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 142>(s, e, d, t);
}

template <class T>
inline T easeSineIn8(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 143>(s, e, d, t);
}

// From 0 to 100 at half time, cos^8 of 45 degrees is 1/16, so the value is 93.75; the In curve
// with this exponent gives 6.25.
template <class T>
inline T easeSineOut8(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 144>(s, e, d, t);
}

// From 0 to 100 over 1000, time 250 gives 50 * 0.293, about 14.6, and time 750 gives 50 + 50 *
// 0.707, about 85.4.
template <class T>
inline T easeSineInOut1(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 145>(s, e, d, t);
}

template <class T>
inline T easeSineOutIn1(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 146>(s, e, d, t);
}

// Both halves are sin^2 curves, flat at their ends, so the value pauses at the midpoint as well as
// at the start and the end. For the same reason easeSineOutIn2 follows the same path, apart from
// rounding.
template <class T>
inline T easeSineInOut2(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 147>(s, e, d, t);
}

template <class T>
inline T easeSineOutIn2(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 148>(s, e, d, t);
}

template <class T>
inline T easeSineInOut3(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 149>(s, e, d, t);
}

template <class T>
inline T easeSineOutIn3(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 150>(s, e, d, t);
}

template <class T>
inline T easeSineInOut4(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 151>(s, e, d, t);
}

template <class T>
inline T easeSineOutIn4(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 152>(s, e, d, t);
}

template <class T>
inline T easeSineInOut5(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 153>(s, e, d, t);
}

template <class T>
inline T easeSineOutIn5(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 154>(s, e, d, t);
}

template <class T>
inline T easeSineInOut6(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 155>(s, e, d, t);
}

template <class T>
inline T easeSineOutIn6(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 156>(s, e, d, t);
}

template <class T>
inline T easeSineInOut7(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 157>(s, e, d, t);
}

template <class T>
inline T easeSineOutIn7(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 158>(s, e, d, t);
}

template <class T>
inline T easeSineInOut8(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 159>(s, e, d, t);
}

// The last index, 160 = 2 * 8 + 144; ease rejects a higher one at compile time. From 0 to 100 over
// 1000, time 250 gives 46.875 and time 750 gives 53.125.
template <class T>
inline T easeSineOutIn8(const T& s, const T& e, const float& d, const float& t)
{
    return Easing::ease<T, 160>(s, e, d, t);
}

}  // namespace Vaskel
