#pragma once
// SSoundGroupLink: one group a sound belongs to, with the priority it raises
// the group's peak to and the factor it is ducked by while a member of a
// higher priority is audible.
namespace Vaskel {

struct SSoundGroup;

struct SSoundGroupLink {
    SSoundGroup* group = nullptr;  // owned by the manager, lives until shutdown
    int priority = 0;
    float duckFactor = 1.0f;  // 0..1
};

}  // namespace Vaskel
