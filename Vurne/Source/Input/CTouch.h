#pragma once
// CTouch: touch contacts. Events change the live contacts (by the back end's
// finger id); endFrame turns them into the frame's list, in order of their
// start: a new contact shows state 1 for one frame, then 2; a lifted one
// shows 3 for one frame and is gone after.
#include <cstdint>
#include <vector>

#include "Vurne/ITouch.h"

namespace Vurne {

class CTouch final : public TRefCounted<ITouch> {
public:
    void begin(int64_t id, int x, int y, uint32_t nowMs);
    void move(int64_t id, int x, int y);
    void end(int64_t id);  // the contact keeps its last position
    // nowMs: the time of this idle turn; the frame lasted since the last one.
    void endFrame(uint32_t nowMs);

    int GetContactCount() override;
    int GetState(const int* contact) override;
    int IsMoving(const int* contact) override;
    int GetTime(const int* contact) override;
    void GetMove(int32_t out[2], const int* contact) override;
    void GetPosition(int32_t out[2], const int* contact) override;
    void GetVelocity(Vector2D* out, const int* contact) override;
    void Clear() override;

private:
    struct SLiveContact {
        int64_t id;
        int x, y;
        uint32_t beganMs;
        bool lifted;
    };
    struct SContact {
        int64_t id;
        int state;
        int x, y;
        int moveX, moveY;
        uint32_t beganMs;
    };
    const SContact* contactAt(const int* index) const;
    SLiveContact* findLive(int64_t id);

    std::vector<SLiveContact> m_live;
    std::vector<SContact> m_frame;
    uint32_t m_frameMs = 0;
    uint32_t m_frameLengthMs = 0;
    bool m_hadFrame = false;
};

}  // namespace Vurne
