#pragma once
// CHermiteSpline: a value that follows a cubic Hermite curve through keys over
// a duration. The keys stay in insertion order; begin() prepares one segment
// per key, with each key's time normalised to 0..1 over the path and tangents
// taken from the neighbouring keys, and starts the progress, a 0 -> 1 tween
// along an easing curve. The owner calls update() once per frame and reads
// m_value; at the end the value sits on the last key and the path stops
// (m_segment -1).
//
// Owners hold paths by value and destroy them by their own type; the two
// virtual operations let the derived paths prepare (begin) and advance
// (update) in their own way. Instantiated over float and Vurne::Vector3D.
#include <list>
#include <vector>

#include "Tween/CTweenValue.h"
#include "Tween/SSplineKey.h"
#include "Tween/SSplineSegment.h"

namespace Vaskel {

template <class T>
class CHermiteSpline {
public:
    std::list<SSplineKey<T>> m_keys;
    std::vector<SSplineSegment<T>> m_segments;
    int m_segment = -1;        // current segment; -1 = stopped
    CTweenValue1D m_progress;  // 0 -> 1 over the duration
    T m_value{};               // what owners read
    float m_firstTime = 0.0f;  // ms, first key at the last begin
    float m_lastTime = 0.0f;   // ms, last key at the last begin

    void addKey(float time, float velocityScale, const T& value);
    // Rebuilds the segments from the keys and starts from the first key; 0.
    virtual int begin(unsigned durationMs, int easing);
    // Advances one frame and re-evaluates; the progress's update result, 0 when stopped.
    virtual int update();
    // Seeks the progress to t ms and re-evaluates; the result of evaluate().
    int setTimer(float t);
    // Drops keys and segments and stops; m_value keeps its last result.
    void reset();
    // Finds the segment that the progress is in (-1 once the progress has ended).
    void locateSegment();
    // Computes m_value from the progress along the Hermite curve; 0 when stopped.
    int evaluate();

protected:
    // The first steps of every begin: segment 1, the progress started, and
    // the value on the first key.
    void startFromFirstKey(unsigned durationMs, int easing);
    // With fewer than two keys: one segment per key holding its value.
    void copyKeyValues();
    // One segment per key (two keys or more) with its value, normalised time
    // and velocity scale. False when the keys span no time (all at one time):
    // the path is then put on its last key and stopped instead of dividing by 0.
    bool prepareSegments();
    float span() const { return m_lastTime - m_firstTime; }

private:
    void computeTangents();
};

extern template class CHermiteSpline<float>;
extern template class CHermiteSpline<Vurne::Vector3D>;

}  // namespace Vaskel
