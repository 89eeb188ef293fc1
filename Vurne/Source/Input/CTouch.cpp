/*
 * Keeps two lists: the live contacts, which events change, and the frame's contacts, which the
 * getters read. endFrame compares the live list with the previous frame's to work out states and
 * movements, then replaces both. Callers name a contact by its index in the frame's list, so an
 * index holds only until the next endFrame or Clear.
 */
#include "Input/CTouch.h"

#include <algorithm>

#include "Vurne/Vector2D.h"

namespace Vurne {

CTouch::SLiveContact* CTouch::findLive(int64_t id)
{
    for (SLiveContact& contact : m_live) {
        // A lifted contact waits in the list for endFrame; skipping it lets a new touch with the
        // same id start its own entry.
        if (contact.id == id && !contact.lifted) return &contact;
    }
    return nullptr;
}

void CTouch::begin(int64_t id, int x, int y, uint32_t nowMs)
{
    if (SLiveContact* contact = findLive(id)) {
        // A second "down" for a finger that is down: a new start is not
        // reported, only the position.
        contact->x = x;
        contact->y = y;
        return;
    }
    m_live.push_back(SLiveContact{id, x, y, nowMs, false});
}

void CTouch::move(int64_t id, int x, int y)
{
    if (SLiveContact* contact = findLive(id)) {
        contact->x = x;
        contact->y = y;
    }
}

void CTouch::end(int64_t id)
{
    if (SLiveContact* contact = findLive(id)) contact->lifted = true;
}

void CTouch::endFrame(uint32_t nowMs)
{
    // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
    // The first frame has no predecessor and gets length 0.
    m_frameLengthMs = m_hadFrame ? nowMs - m_frameMs : 0;
    m_frameMs = nowMs;
    m_hadFrame = true;

    std::vector<SContact> frame;
    std::vector<SLiveContact> stillLive;
    for (const SLiveContact& live : m_live) {
        // The start time is compared too, since an id can come back for a new touch.
        const auto shown = std::find_if(m_frame.begin(), m_frame.end(), [&](const SContact& c) {
            return c.id == live.id && c.beganMs == live.beganMs && c.state != 3;
        });
        if (shown == m_frame.end()) {
            // New this frame, even when already lifted: it shows as begun once.
            frame.push_back(SContact{live.id, 1, live.x, live.y, 0, 0, live.beganMs});
            // A quick tap stays for one more turn, so it shows state 1, then 3, and then is gone.
            stillLive.push_back(live);
            continue;
        }
        const int state = live.lifted ? 3 : 2;
        // Movement is measured from the position last shown, so several moves in one frame give
        // their net sum.
        frame.push_back(
            SContact{live.id, state, live.x, live.y, live.x - shown->x, live.y - shown->y, live.beganMs});
        if (!live.lifted) stillLive.push_back(live);
    }
    m_frame = std::move(frame);
    m_live = std::move(stillLive);
}

const CTouch::SContact* CTouch::contactAt(const int* index) const
{
    // For a null or bad index the getters answer zeros.
    if (!index || *index < 0 || *index >= static_cast<int>(m_frame.size())) return nullptr;
    return &m_frame[static_cast<size_t>(*index)];
}

int CTouch::GetContactCount()
{
    return static_cast<int>(m_frame.size());
}

int CTouch::GetState(const int* contact)
{
    const SContact* c = contactAt(contact);
    return c ? c->state : 0;
}

int CTouch::IsMoving(const int* contact)
{
    const SContact* c = contactAt(contact);
    return (c && (c->moveX != 0 || c->moveY != 0)) ? 1 : 0;
}

int CTouch::GetTime(const int* contact)
{
    const SContact* c = contactAt(contact);
    return c ? static_cast<int>(m_frameMs - c->beganMs) : 0;
}

void CTouch::GetMove(int32_t out[2], const int* contact)
{
    if (!out) return;
    const SContact* c = contactAt(contact);
    out[0] = c ? c->moveX : 0;
    out[1] = c ? c->moveY : 0;
}

void CTouch::GetPosition(int32_t out[2], const int* contact)
{
    if (!out) return;
    const SContact* c = contactAt(contact);
    out[0] = c ? c->x : 0;
    out[1] = c ? c->y : 0;
}

void CTouch::GetVelocity(Vector2D* out, const int* contact)
{
    if (!out) return;
    out->x = out->y = 0.0f;
    const SContact* c = contactAt(contact);
    if (!c || m_frameLengthMs == 0) return;
    // A move of 5 pixels in a 20 ms frame gives 250 pixels per second.
    const float perSecond = 1000.0f / static_cast<float>(m_frameLengthMs);
    out->x = static_cast<float>(c->moveX) * perSecond;
    out->y = static_cast<float>(c->moveY) * perSecond;
}

void CTouch::Clear()
{
    // Contacts that are still down must stay listed, or the next endFrame would report them as
    // begun again.
    std::erase_if(m_frame, [](const SContact& c) { return c.state == 3; });
    for (SContact& c : m_frame) {
        c.state = 2;
        c.moveX = c.moveY = 0;
    }
}

}  // namespace Vurne
