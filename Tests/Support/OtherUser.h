#pragma once
// Runs a part of a test as another user than root, where root may switch:
// in a child process that takes the unprivileged user's ids (65534,
// "nobody") and hands back what the part answered; or as root holding one
// capability only, as a service granted just that one runs. Skipped (no
// answer) where this process is no root or the switch is refused.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace OtherUser {

// The user and group the part runs as.
constexpr uid_t kUser = 65534;
constexpr gid_t kGroup = 65534;

// The text `part` returned in the child, or "killed by signal N" when it did
// not return; nothing when no other user can be taken here. The child ends
// without running this process's exit handlers (its temporary folders stay).
// The user belongs to `groups` besides its own.
std::optional<std::string> run(const std::function<std::string()>& part,
                               const std::vector<gid_t>& groups = {});

// Whether the other user may enter `folder` (every folder above it too), as
// a part run by them needs; false where no other user can be taken. A
// private temporary folder keeps them out, and a part they run there is
// refused for that alone.
bool mayEnter(const std::filesystem::path& folder);

// The text `part` returned run by a user who is no root: here, when this
// process is no root; else in a child as the other user, as run() does.
// Nothing only where root cannot take the other user. A test that sets up
// files for the user chowns them to kUser when this process is root.
std::optional<std::string> runUnprivileged(const std::function<std::string()>& part);

// The text `part` returned in a child that stays root (user and group 0)
// but holds `capability` (CAP_...) alone; nothing where this process is no
// root or may not drop the others.
std::optional<std::string> runAsRootHoldingOnly(int capability, const std::function<std::string()>& part);

}  // namespace OtherUser
