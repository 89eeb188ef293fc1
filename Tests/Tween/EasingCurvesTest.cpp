// Reference values and properties of the easing curves. The table below was
// computed independently in double precision from the curves' mathematical
// definitions (In weights; Out(x) = 1 - In(1 - x); InOut and OutIn as the two
// halves scaled into each half of the range), start 0, end 1, duration 1000.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Tween/EasingCurves.h"
#include "Tween/EasingTables.h"

using namespace Vaskel;
using Vurne::Vector2D;
using Vurne::Vector3D;
using Vurne::Vector4D;

namespace {

// One row per easing. The values are the curve's weights, since the helper curve() runs from 0 to
// 1 by default, and they are kept as double so that the reference is finer than the float results
// compared with it.
struct SReferenceRow {
    const char* name;
    double at[3];  // times 250, 500, 750
};

// The row index is the easing index, so rows must stay in enumerator order and there must be
// exactly kEasingCount of them; rows left out at the end would be zero-filled, with a null name
// that nameOf cannot take. Worked values at time 250, x = 0.25: PowerIn2 is 0.25 squared = 0.0625,
// PowerOut2 is 1 - 0.75 squared = 0.4375, PowerInOut2 is half of In(0.5) = 0.125, and PowerOutIn2
// is half of Out(0.5) = 0.375.
const SReferenceRow kReference[kEasingCount] = {
    {"Linear", {0.25, 0.5, 0.75}},
    {"PowerIn2", {0.0625, 0.25, 0.5625}},
    {"PowerOut2", {0.4375, 0.75, 0.9375}},
    {"PowerIn3", {0.015625, 0.125, 0.421875}},
    {"PowerOut3", {0.578125, 0.875, 0.984375}},
    {"PowerIn4", {0.00390625, 0.0625, 0.31640625}},
    {"PowerOut4", {0.68359375, 0.9375, 0.99609375}},
    {"PowerIn5", {0.0009765625, 0.03125, 0.237304688}},
    {"PowerOut5", {0.762695312, 0.96875, 0.999023438}},
    {"PowerIn6", {0.000244140625, 0.015625, 0.177978516}},
    {"PowerOut6", {0.822021484, 0.984375, 0.999755859}},
    {"PowerIn7", {6.10351562e-05, 0.0078125, 0.133483887}},
    {"PowerOut7", {0.866516113, 0.9921875, 0.999938965}},
    {"PowerIn8", {1.52587891e-05, 0.00390625, 0.100112915}},
    {"PowerOut8", {0.899887085, 0.99609375, 0.999984741}},
    {"PowerIn9", {3.81469727e-06, 0.001953125, 0.0750846863}},
    {"PowerOut9", {0.924915314, 0.998046875, 0.999996185}},
    {"PowerInOut2", {0.125, 0.5, 0.875}},
    {"PowerOutIn2", {0.375, 0.5, 0.625}},
    {"PowerInOut3", {0.0625, 0.5, 0.9375}},
    {"PowerOutIn3", {0.4375, 0.5, 0.5625}},
    {"PowerInOut4", {0.03125, 0.5, 0.96875}},
    {"PowerOutIn4", {0.46875, 0.5, 0.53125}},
    {"PowerInOut5", {0.015625, 0.5, 0.984375}},
    {"PowerOutIn5", {0.484375, 0.5, 0.515625}},
    {"PowerInOut6", {0.0078125, 0.5, 0.9921875}},
    {"PowerOutIn6", {0.4921875, 0.5, 0.5078125}},
    {"PowerInOut7", {0.00390625, 0.5, 0.99609375}},
    {"PowerOutIn7", {0.49609375, 0.5, 0.50390625}},
    {"PowerInOut8", {0.001953125, 0.5, 0.998046875}},
    {"PowerOutIn8", {0.498046875, 0.5, 0.501953125}},
    {"PowerInOut9", {0.0009765625, 0.5, 0.999023438}},
    {"PowerOutIn9", {0.499023438, 0.5, 0.500976562}},
    {"BackIn2", {-0.0993734288, 0.034168755, 0.400626551}},
    {"BackOut2", {0.599373449, 0.965831245, 1.09937343}},
    {"BackIn3", {-0.0641346969, -0.087692525, 0.182595909}},
    {"BackOut3", {0.817404091, 1.08769253, 1.0641347}},
    {"BackIn4", {-0.0260288539, -0.0971538875, 0.0469903148}},
    {"BackOut4", {0.953009685, 1.09715389, 1.02602885}},
    {"BackIn5", {-0.00902082246, -0.0753887688, -0.0326246643}},
    {"BackOut5", {1.03262466, 1.07538877, 1.00902082}},
    {"BackIn6", {-0.0028853093, -0.0511365984, -0.0755069284}},
    {"BackOut6", {1.07550693, 1.0511366, 1.00288531}},
    {"BackIn7", {-0.000879083435, -0.0322992266, -0.094964931}},
    {"BackOut7", {1.09496493, 1.03229923, 1.00087908}},
    {"BackIn8", {-0.000259244507, -0.0195180313, -0.0999999877}},
    {"BackOut8", {1.09999999, 1.01951803, 1.00025924}},
    {"BackIn9", {-7.46851463e-05, -0.0114441816, -0.0965944717}},
    {"BackOut9", {1.09659447, 1.01144418, 1.00007469}},
    {"BackInOut2", {0.0170843775, 0.50000002, 0.982915622}},
    {"BackOutIn2", {0.482915622, 0.5, 0.517084378}},
    {"BackInOut3", {-0.0438462625, 0.5, 1.04384626}},
    {"BackOutIn3", {0.543846263, 0.5, 0.456153737}},
    {"BackInOut4", {-0.0485769438, 0.5, 1.04857694}},
    {"BackOutIn4", {0.548576944, 0.5, 0.451423056}},
    {"BackInOut5", {-0.0376943844, 0.4999999, 1.03769438}},
    {"BackOutIn5", {0.537694384, 0.5, 0.462305616}},
    {"BackInOut6", {-0.0255682992, 0.5, 1.0255683}},
    {"BackOutIn6", {0.525568299, 0.5, 0.474431701}},
    {"BackInOut7", {-0.0161496133, 0.5, 1.01614961}},
    {"BackOutIn7", {0.516149613, 0.5, 0.483850387}},
    {"BackInOut8", {-0.00975901563, 0.5, 1.00975902}},
    {"BackOutIn8", {0.509759016, 0.5, 0.490240984}},
    {"BackInOut9", {-0.00572209082, 0.5, 1.00572209}},
    {"BackOutIn9", {0.505722091, 0.5, 0.494277909}},
    {"ElasticIn2", {0.00106494896, -0.00552427173, -0.0465519146}},
    {"ElasticOut2", {1.04655191, 1.00552427, 0.998935051}},
    {"ElasticIn3", {-0.000212310614, 0.00201149135, 0.0163080173}},
    {"ElasticOut3", {0.983691983, 0.997988509, 1.00021231}},
    {"ElasticIn4", {-0.000428993895, 0.00106494896, -0.00156700976}},
    {"ElasticOut4", {1.00156701, 0.998935051, 1.00042899}},
    {"ElasticIn5", {-0.000474080814, 0.000158295871, -0.00488115046}},
    {"ElasticOut5", {1.00488115, 0.999841704, 1.00047408}},
    {"ElasticIn6", {-0.000484770111, -0.000212310614, -0.000209047773}},
    {"ElasticOut6", {1.00020905, 1.00021231, 1.00048477}},
    {"ElasticIn7", {-0.000487405903, -0.000363135805, 0.00188203541}},
    {"ElasticOut7", {0.998117965, 1.00036314, 1.00048741}},
    {"ElasticIn8", {-0.000488062566, -0.000428993895, 0.00195464878}},
    {"ElasticOut8", {0.998045351, 1.00042899, 1.00048806}},
    {"ElasticIn9", {-0.000488226588, -0.000459465293, 0.00142462946}},
    {"ElasticOut9", {0.998575371, 1.00045947, 1.00048823}},
    {"ElasticInOut2", {-0.00276213586, 0.5, 1.00276214}},
    {"ElasticOutIn2", {0.502762136, 0.499755859, 0.497237864}},
    {"ElasticInOut3", {0.00100574568, 0.5, 0.998994254}},
    {"ElasticOutIn3", {0.498994254, 0.499755859, 0.501005746}},
    {"ElasticInOut4", {0.000532474479, 0.5, 0.999467526}},
    {"ElasticOutIn4", {0.499467526, 0.499755859, 0.500532474}},
    {"ElasticInOut5", {7.91479353e-05, 0.5, 0.999920852}},
    {"ElasticOutIn5", {0.499920852, 0.499755859, 0.500079148}},
    {"ElasticInOut6", {-0.000106155307, 0.5, 1.00010616}},
    {"ElasticOutIn6", {0.500106155, 0.499755859, 0.499893845}},
    {"ElasticInOut7", {-0.000181567903, 0.5, 1.00018157}},
    {"ElasticOutIn7", {0.500181568, 0.499755859, 0.499818432}},
    {"ElasticInOut8", {-0.000214496948, 0.5, 1.0002145}},
    {"ElasticOutIn8", {0.500214497, 0.499755859, 0.499785503}},
    {"ElasticInOut9", {-0.000229732646, 0.5, 1.00022973}},
    {"ElasticOutIn9", {0.500229733, 0.499755859, 0.499770267}},
    {"BounceIn1", {0.02734375, 0.234375, 0.52734375}},
    {"BounceOut1", {0.47265625, 0.765625, 0.97265625}},
    {"BounceIn2", {0.247802734, 0.52734375, 0.970458984}},
    {"BounceOut2", {0.0295410156, 0.47265625, 0.752197266}},
    {"BounceIn3", {0.134506226, 0.881835938, 0.998153687}},
    {"BounceOut3", {0.00184631348, 0.118164062, 0.865493774}},
    {"BounceIn4", {0.24289608, 0.970458984, 0.999884605}},
    {"BounceOut4", {0.000115394592, 0.0295410156, 0.75710392}},
    {"BounceIn5", {0.574129045, 0.992614746, 0.999992788}},
    {"BounceOut5", {7.21216202e-06, 0.00738525391, 0.425870955}},
    {"BounceIn6", {0.760447588, 0.998153687, 0.999999549}},
    {"BounceOut6", {4.50760126e-07, 0.00184631348, 0.239552412}},
    {"BounceIn7", {0.865251768, 0.999538422, 0.999999972}},
    {"BounceOut7", {2.81725079e-08, 0.000461578369, 0.134748232}},
    {"BounceIn8", {0.92420412, 0.999884605, 0.999999998}},
    {"BounceOut8", {1.76078174e-09, 0.000115394592, 0.0757958804}},
    {"BounceInOut1", {0.1171875, 0.5, 0.8828125}},
    {"BounceOutIn1", {0.3828125, 0.5, 0.6171875}},
    {"BounceInOut2", {0.263671875, 0.5, 0.736328125}},
    {"BounceOutIn2", {0.236328125, 0.5, 0.763671875}},
    {"BounceInOut3", {0.440917969, 0.5, 0.559082031}},
    {"BounceOutIn3", {0.0590820312, 0.5, 0.940917969}},
    {"BounceInOut4", {0.485229492, 0.5, 0.514770508}},
    {"BounceOutIn4", {0.0147705078, 0.5, 0.985229492}},
    {"BounceInOut5", {0.496307373, 0.5, 0.503692627}},
    {"BounceOutIn5", {0.00369262695, 0.5, 0.996307373}},
    {"BounceInOut6", {0.499076843, 0.5, 0.500923157}},
    {"BounceOutIn6", {0.000923156738, 0.5, 0.999076843}},
    {"BounceInOut7", {0.499769211, 0.5, 0.500230789}},
    {"BounceOutIn7", {0.000230789185, 0.5, 0.999769211}},
    {"BounceInOut8", {0.499942303, 0.5, 0.500057697}},
    {"BounceOutIn8", {5.76972961e-05, 0.5, 0.999942303}},
    {"SineIn1", {0.0761204675, 0.292893219, 0.617316568}},
    {"SineOut1", {0.382683432, 0.707106781, 0.923879533}},
    {"SineIn2", {0.146446609, 0.5, 0.853553391}},
    {"SineOut2", {0.146446609, 0.5, 0.853553391}},
    {"SineIn3", {0.0560426911, 0.353553391, 0.788580507}},
    {"SineOut3", {0.211419493, 0.646446609, 0.943957309}},
    {"SineIn4", {0.0214466094, 0.25, 0.728553391}},
    {"SineOut4", {0.271446609, 0.75, 0.978553391}},
    {"SineIn5", {0.0082072621, 0.176776695, 0.673095566}},
    {"SineOut5", {0.326904434, 0.823223305, 0.991792738}},
    {"SineIn6", {0.00314078323, 0.125, 0.621859217}},
    {"SineOut6", {0.378140783, 0.875, 0.996859217}},
    {"SineIn7", {0.00120192571, 0.0883883476, 0.574523002}},
    {"SineOut7", {0.425476998, 0.911611652, 0.998798074}},
    {"SineIn8", {0.000459957055, 0.0625, 0.530790043}},
    {"SineOut8", {0.469209957, 0.9375, 0.999540043}},
    {"SineInOut1", {0.146446609, 0.5, 0.853553391}},
    {"SineOutIn1", {0.353553391, 0.5, 0.646446609}},
    {"SineInOut2", {0.25, 0.5, 0.75}},
    {"SineOutIn2", {0.25, 0.5, 0.75}},
    {"SineInOut3", {0.176776695, 0.5, 0.823223305}},
    {"SineOutIn3", {0.323223305, 0.5, 0.676776695}},
    {"SineInOut4", {0.125, 0.5, 0.875}},
    {"SineOutIn4", {0.375, 0.5, 0.625}},
    {"SineInOut5", {0.0883883476, 0.5, 0.911611652}},
    {"SineOutIn5", {0.411611652, 0.5, 0.588388348}},
    {"SineInOut6", {0.0625, 0.5, 0.9375}},
    {"SineOutIn6", {0.4375, 0.5, 0.5625}},
    {"SineInOut7", {0.0441941738, 0.5, 0.955805826}},
    {"SineOutIn7", {0.455805826, 0.5, 0.544194174}},
    {"SineInOut8", {0.03125, 0.5, 0.96875}},
    {"SineOutIn8", {0.46875, 0.5, 0.53125}},
};

// The time comes second here because the tests vary it most, whereas the table's functions take
// start, end, duration and time in that order. With the defaults the result is the bare weight of
// the curve. The index is not checked, so callers must stay within 0 to kEasingCount - 1.
float curve(int easing, float time, float duration = 1000.0f, float start = 0.0f, float end = 1.0f)
{
    return easingTable1D[easing](start, end, duration, time);
}

// Relies on the rows following the enumerators; ReferenceNamesFollowTheEnumeratorLayout checks
// samples of that order.
std::string nameOf(int easing)
{
    return kReference[easing].name;
}

// Tells the plain modes from the combined ones by requiring a digit straight after the mode.
// "ElasticIn2" is of mode "In", but "ElasticInOut2" is not, because an 'O' follows the prefix; a
// plain prefix test would accept both.
bool isKind(int easing, const char* family, const char* mode)
{
    const std::string name = nameOf(easing);
    const std::string prefix = std::string(family) + mode;
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // starts-with test.
    if (name.rfind(prefix, 0) != 0) return false;
    // If the name ends with the prefix, the index reads the string's terminating null, which is
    // allowed and is not a digit. The cast matters because isdigit is undefined for negative char
    // values.
    return std::isdigit(static_cast<unsigned char>(name[prefix.size()]));
}

}  // namespace

TEST(EasingCurves, MatchReferenceTableAtQuarterPoints)
{
    // These must match the columns of SReferenceRow::at, in the same order.
    const float times[3] = {250.0f, 500.0f, 750.0f};
    for (int easing = 0; easing < kEasingCount; ++easing) {
        // Adds the curve's name to a failure message, which would otherwise show only numbers from
        // somewhere in a loop over all curves.
        SCOPED_TRACE(nameOf(easing));
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(curve(easing, times[i]), kReference[easing].at[i], 1e-5) << "time " << times[i];
    }
}

TEST(EasingCurves, ReferenceNamesFollowTheEnumeratorLayout)
{
    // The table's names are the enumerators in index order; spot-check the layout.
    EXPECT_EQ(nameOf(static_cast<int>(EasingType::PowerOutIn9)), "PowerOutIn9");
    // After Linear at 0, a family of eight exponents takes 32 places: eight In/Out pairs, then
    // eight InOut/OutIn pairs. Elastic thus starts at 65, and ElasticOut5 is 65 + 2 * 3 + 1 = 72.
    // A row added or lost earlier in the table would shift this name.
    EXPECT_EQ(nameOf(static_cast<int>(EasingType::ElasticOut5)), "ElasticOut5");
    // Bounce and Sine count from 1 to 8 rather than from 2 to 9, so this is where the numbering of
    // the names changes.
    EXPECT_EQ(nameOf(static_cast<int>(EasingType::BounceIn1)), "BounceIn1");
    EXPECT_EQ(nameOf(static_cast<int>(EasingType::SineOutIn8)), "SineOutIn8");
    // The last index, which makes 161 the first value past the curves; other tests use 161 as an
    // invalid easing.
    EXPECT_EQ(static_cast<int>(EasingType::SineOutIn8), 160);
}

// Where a curve does not land exactly on its start or end: the Elastic curves'
// decaying tail, and the Back curves of exponent 2, whose K - k is 0.99999994.
TEST(EasingCurves, StartAndEndPoints)
{
    for (int easing = 0; easing < kEasingCount; ++easing) {
        SCOPED_TRACE(nameOf(easing));
        // A tolerance of 0 makes EXPECT_NEAR demand exact equality, so curves not singled out
        // below must hit 0 and 1 to the last bit.
        float atStart = 0.0f, atEnd = 1.0f, tolerance = 0.0f;
        // In is off only at its start and Out, its mirror image, only at its end. The error is
        // about 1/2048.
        if (isKind(easing, "Elastic", "In")) atStart = -0.000488f;
        if (isKind(easing, "Elastic", "Out")) atEnd = 1.000488f;
        // InOut squeezes each half into half of the range, so the errors are halved to 0.000244
        // and show at both ends. OutIn needs no case here: its inexact points meet in the middle,
        // where the midpoint test expects them.
        if (isKind(easing, "Elastic", "InOut")) atStart = -0.000244f, atEnd = 1.000244f;
        // The expected values above are rounded to six decimals, which exact comparison would not
        // forgive.
        if (isKind(easing, "Elastic", "In") || isKind(easing, "Elastic", "Out") ||
            isKind(easing, "Elastic", "InOut"))
            tolerance = 1e-6f;
        // The last character is the exponent, so this takes in BackIn2, BackOut2, BackInOut2 and
        // BackOutIn2. The allowance just covers 1 - 0.99999994, about 5.96e-8, which is one float
        // step below 1.
        if (nameOf(easing).rfind("Back", 0) == 0 && nameOf(easing).back() == '2') tolerance = 6e-8f;
        EXPECT_NEAR(curve(easing, 0.0f), atStart, tolerance);
        EXPECT_NEAR(curve(easing, 1000.0f), atEnd, tolerance);
    }
    // The tolerance above would also let 1.0 pass; this pins the float that the curve really ends
    // on.
    EXPECT_EQ(curve(static_cast<int>(EasingType::BackIn2), 1000.0f), 0.99999994f);
}

TEST(EasingCurves, InOutAndOutInPassTheMidpointAtHalfTime)
{
    // Starts after Linear, which has no halves.
    for (int easing = 1; easing < kEasingCount; ++easing) {
        const std::string name = nameOf(easing);
        if (name.find("InOut") == std::string::npos && name.find("OutIn") == std::string::npos) continue;
        SCOPED_TRACE(name);
        float expected = 0.5f, tolerance = 0.0f;
        // Half time already belongs to the second half. For OutIn that is the start of an In
        // curve, and ElasticIn starts at about -0.000488, so the value is 0.5 - 0.000488 / 2 =
        // 0.499756. Were 500 still part of the first half, it would be about 0.500244.
        if (name.rfind("ElasticOutIn", 0) == 0) expected = 0.49975586f, tolerance = 1e-7f;
        // Each half is scaled by the inexact sum of the exponent 2 Back curves, so the midpoint
        // may be off by a float step.
        if (name == "BackInOut2") tolerance = 6e-8f;
        EXPECT_NEAR(curve(easing, 500.0f), expected, tolerance);
    }
}

TEST(EasingCurves, OutIsInTurnedAboutItsCentre)
{
    // Points on both sides of the middle and away from the quarter points that the reference table
    // covers. For PowerIn2 at x = 0.1, Out gives 1 - 0.9 squared = 0.19, and 1 - In(0.9) is 1 -
    // 0.81 = 0.19.
    const float fractions[] = {0.1f, 0.3f, 0.45f, 0.6f, 0.85f};
    for (int easing = 1; easing < kEasingCount; ++easing) {
        const std::string name = nameOf(easing);
        const auto inPos = name.find("In");
        // Leaves only the plain In curves; for the others easing + 1 would not be the matching
        // Out.
        if (inPos == std::string::npos || name.find("InOut") != std::string::npos ||
            name.find("OutIn") != std::string::npos || name.find("Out") != std::string::npos)
            continue;
        const int outEasing = easing + 1;  // every In is followed by its Out
        SCOPED_TRACE(name + " / " + nameOf(outEasing));
        // The allowance absorbs rounding, since 1 - x and the scaling to milliseconds are done in
        // float and the two curves compute their weights by different routes.
        for (float x : fractions)
            EXPECT_NEAR(curve(outEasing, x * 1000.0f), 1.0f - curve(easing, (1.0f - x) * 1000.0f), 2e-6);
    }
}

TEST(EasingCurves, BackInDipsATenthBelowItsStart)
{
    for (int n = 2; n <= 9; ++n) {
        // In and Out alternate, so the next exponent's In is two places on: n = 5 gives BackIn2 +
        // 6, which is BackIn5.
        const int easing = static_cast<int>(EasingType::BackIn2) + 2 * (n - 2);
        SCOPED_TRACE(nameOf(easing));
        float lowest = 1.0f;
        // The lowest point moves with the exponent, so the whole duration is scanned: by the table
        // BackIn2 is near its bottom at 250 and BackIn8 at 750. Whole milliseconds can miss the
        // true minimum slightly, which the tolerance allows for.
        for (int t = 0; t <= 1000; ++t) lowest = std::min(lowest, curve(easing, static_cast<float>(t)));
        EXPECT_NEAR(lowest, -0.1f, 2e-4);
    }
}

TEST(EasingCurves, NothingIsClampedOutsideTheDuration)
{
    // All cases are read at time 1200 of 1000, so x = 1.2: PowerIn2 gives 1.2 squared = 1.44, and
    // PowerOut2 gives 1 - 0.2 squared = 0.96, already falling again. Callers that want the end
    // value held must stop at the duration themselves.
    const struct {
        EasingType easing;
        float expected;
        // Set per case because ElasticIn2 grows steeply past the end, and its expected value is
        // given to two decimals only.
        float tolerance;
    } cases[] = {
        {EasingType::Linear, 1.2f, 1e-6f},          {EasingType::PowerIn2, 1.44f, 1e-6f},
        {EasingType::PowerOut2, 0.96f, 1e-6f},      {EasingType::BounceOut1, 1.44f, 1e-6f},
        {EasingType::SineOut1, 0.95105648f, 1e-6f}, {EasingType::ElasticIn2, -20.65f, 0.01f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(curve(static_cast<int>(c.easing), 1200.0f), c.expected, c.tolerance)
            << nameOf(static_cast<int>(c.easing));
    // The other side: a time before the start extrapolates backwards, here to -100 / 1000 = -0.1.
    EXPECT_NEAR(curve(static_cast<int>(EasingType::Linear), -100.0f), -0.1f, 1e-6f);
}

TEST(EasingCurves, EqualStartAndEndStayPut)
{
    // Compared exactly, so a range of zero must cancel the weight completely, even where Back and
    // Elastic overshoot. A tween between equal values therefore never jitters.
    for (int easing = 0; easing < kEasingCount; ++easing)
        for (float t : {0.0f, 130.0f, 500.0f, 999.0f, 1000.0f})
            EXPECT_EQ(curve(easing, t, 1000.0f, 3.25f, 3.25f), 3.25f) << nameOf(easing) << " at " << t;
}

TEST(EasingCurves, ZeroDurationGivesTheEndWithoutNaN)
{
    for (int easing = 0; easing < kEasingCount; ++easing) {
        SCOPED_TRACE(nameOf(easing));
        // Dividing by the duration would give NaN, plus infinity and minus infinity for these
        // three times. EXPECT_EQ catches NaN as well, because NaN equals nothing.
        for (float t : {0.0f, 5.0f, -5.0f}) {
            EXPECT_EQ(curve(easing, t, 0.0f, 2.0f, 7.0f), 7.0f);
            // The four ends differ, so a component that took its value from another one would
            // show.
            const Vector4D v = easingTable4D[easing]({1, 2, 3, 4}, {5, 6, 7, 8}, 0.0f, t);
            EXPECT_EQ(v, Vector4D(5, 6, 7, 8));
        }
    }
}

TEST(EasingCurves, VectorCurvesEqualTheFloatCurveInEachComponent)
{
    // The components rise, fall, start below zero and span only 0.5, so a mixed-up component or a
    // shared range cannot go unnoticed.
    const Vector4D from(0.0f, 10.0f, -2.5f, 4.0f), to(1.0f, -30.0f, 7.25f, 4.5f);
    for (int easing = 0; easing < kEasingCount; ++easing) {
        SCOPED_TRACE(nameOf(easing));
        // 499 and 500 lie on either side of the switch between the halves of InOut and OutIn, and
        // 1300 is past the end, where nothing is clamped.
        for (float t : {0.0f, 77.0f, 250.0f, 499.0f, 500.0f, 640.0f, 1000.0f, 1300.0f}) {
            // Takes the easing and time of the current pass by reference, so each component is
            // compared with the float curve at the same point. The comparison is exact: vector and
            // float forms must round alike.
            auto f = [&](float s, float e) { return curve(easing, t, 1000.0f, s, e); };
            const Vector2D v2 = easingTable2D[easing]({from.x, from.y}, {to.x, to.y}, 1000.0f, t);
            const Vector3D v3 = easingTable3D[easing](from.XYZ(), to.XYZ(), 1000.0f, t);
            const Vector4D v4 = easingTable4D[easing](from, to, 1000.0f, t);
            EXPECT_EQ(v2, Vector2D(f(from.x, to.x), f(from.y, to.y)));
            EXPECT_EQ(v3, Vector3D(f(from.x, to.x), f(from.y, to.y), f(from.z, to.z)));
            EXPECT_EQ(v4, Vector4D(f(from.x, to.x), f(from.y, to.y), f(from.z, to.z), f(from.w, to.w)));
        }
    }
}

TEST(EasingCurves, NamedVectorCurves)
{
    using Easing::ease;
    // These must be constant expressions because ease takes the easing as a template argument.
    constexpr int kPowerIn2 = static_cast<int>(EasingType::PowerIn2);
    constexpr int kLinear = static_cast<int>(EasingType::Linear);
    constexpr int kElasticOut5 = static_cast<int>(EasingType::ElasticOut5);
    const Vector3D v =
        ease<Vector3D, kPowerIn2>(Vector3D(0, 10, -2.5f), Vector3D(1, -30, 7.25f), 1000.0f, 250.0f);
    // The weight at 250 is 0.0625: 0 + 1 * 0.0625, 10 - 40 * 0.0625 = 7.5 and -2.5 + 9.75 * 0.0625
    // = -1.890625. All are exact in binary, so equality is fair.
    EXPECT_EQ(v, Vector3D(0.0625f, 7.5f, -1.890625f));
    EXPECT_EQ((ease<Vector3D, kLinear>(Vector3D(2, 4, 6), Vector3D(4, 8, 12), 1.0f, 0.5f)),
              Vector3D(3, 6, 9));
    // Ties the template to the table: both must give the same bits for the same easing.
    EXPECT_EQ((ease<float, kElasticOut5>(0.0f, 1.0f, 1000.0f, 300.0f)), curve(kElasticOut5, 300.0f));
}

TEST(EasingCurves, DispatchersTreatAnUnknownEasingAsLinear)
{
    const Vector3D from(0, 0, 0), to(2, 4, 8);
    EXPECT_EQ(easeVector3D(from, to, 1.0f, 0.5f, 0), Vector3D(1, 2, 4));
    // The neighbours of the valid range 0 to 160, a far value and the smallest int. That last one
    // is written as a subtraction because 2147483648 does not fit an int before the minus is
    // applied.
    for (int bad : {-1, 161, 100000, -2147483647 - 1}) {
        // Linear at 1 of 4 gives a weight of 0.25, so the target (2, 4) yields (0.5, 1).
        EXPECT_EQ(easeVector2D({0, 0}, {2, 4}, 4.0f, 1.0f, bad), Vector2D(0.5f, 1.0f)) << bad;
        EXPECT_EQ(easeVector3D(from, to, 4.0f, 1.0f, bad), Vector3D(0.5f, 1.0f, 2.0f)) << bad;
        EXPECT_EQ(easeVector4D({0, 0, 0, 0}, {4, 4, 4, 4}, 4.0f, 1.0f, bad), Vector4D(1, 1, 1, 1)) << bad;
    }
    // A valid index must reach its own curve; without this, a dispatcher that used Linear for
    // everything would pass.
    const int bounce = static_cast<int>(EasingType::BounceOut3);
    EXPECT_EQ(easeVector3D(from, to, 1000.0f, 300.0f, bounce),
              easingTable3D[bounce](from, to, 1000.0f, 300.0f));
}
