// CPU benchmark: regexp search, match and capture over 200 short text lines,
// 40 rounds
local names = ["alice", "bob", "Carol", "dave", "Eve", "frank", "Grace", "heidi"]
local hosts = ["example", "mail", "Post", "net"]
local states = ["ok", "fail", "skip"]
local lines = []
local x = 1
for (local i = 0; i < 200; i++) {
  x = (x * 75 + 74) % 65537
  local line = "item " + i + ": " + names[x % 8]
  if (i % 5 != 0) line += "@" + hosts[x % 4] + ".com"
  if (i % 7 != 0) line += " " + (2000 + x % 25) + "-" + (1 + x % 12) + "-" + (1 + x % 28)
  line += " score=" + (x % 1000) + " <tag" + (x % 16) + "> " + states[x % 3]
  lines.append(line)
}

local score = regexp("score=\\d+")
local date = regexp("(\\d+)-(\\d+)-(\\d+)")
local email = regexp("(\\w+)@(\\w+)\\.com")
local tag = regexp("<(\\w*)>")
local lazy = regexp("@.*\\.")
local word = regexp("[A-Z][a-z]+")
local head = regexp("^item (\\d+)")
local whole = regexp("item \\d+: .*")
local status = regexp("(ok|fail|skip)$")

// Whole match and captured groups: begin and end of the match, then the
// length of each group.
function spans(c) {
  local n = c[0].begin + c[0].end
  for (local g = 1; g < c.len(); g++) n += c[g].end - c[g].begin
  return n
}

local total = 0
for (local round = 0; round < 40; round++) {
  foreach (line in lines) {
    local m = score.search(line)
    if (m != null) total += m.begin + m.end
    m = word.search(line)
    if (m != null) total += m.begin + m.end
    m = lazy.search(line)
    if (m != null) total += m.begin + m.end
    if (whole.match(line)) total += 1
    foreach (rex in [date, email, tag, head, status]) {
      local c = rex.capture(line)
      if (c != null) total += spans(c)
    }
  }
  total = total % 1000003
}
print(total + "\n")
