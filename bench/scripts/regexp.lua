-- CPU benchmark: regexp search, match and capture over 200 short text lines,
-- 40 rounds
local names = {"alice", "bob", "Carol", "dave", "Eve", "frank", "Grace", "heidi"}
local hosts = {"example", "mail", "Post", "net"}
local states = {"ok", "fail", "skip"}
local lines = {}
local x = 1
for i = 0, 199 do
  x = (x * 75 + 74) % 65537
  local line = "item " .. i .. ": " .. names[x % 8 + 1]
  if i % 5 ~= 0 then line = line .. "@" .. hosts[x % 4 + 1] .. ".com" end
  if i % 7 ~= 0 then line = line .. " " .. (2000 + x % 25) .. "-" .. (1 + x % 12) .. "-" .. (1 + x % 28) end
  line = line .. " score=" .. (x % 1000) .. " <tag" .. (x % 16) .. "> " .. states[x % 3 + 1]
  lines[#lines + 1] = line
end

-- string.find gives a 1-based first and last position: begin = b - 1, end = e.
-- Alternation has no pattern of its own here: each alternative is tried in turn.
local function status(line)
  for _, s in ipairs({"ok", "fail", "skip"}) do
    local b, e = string.find(line, "(" .. s .. ")$")
    if b then return b, e, s end
  end
end

-- Whole match and captured groups: begin and end of the match, then the
-- length of each group.
local function spans(b, e, ...)
  if not b then return 0 end
  local n = b - 1 + e
  for _, c in ipairs({...}) do n = n + #c end
  return n
end

local total = 0
for round = 1, 40 do
  for _, line in ipairs(lines) do
    local b, e = string.find(line, "score=%d+")
    if b then total = total + b - 1 + e end
    b, e = string.find(line, "[A-Z][a-z]+")
    if b then total = total + b - 1 + e end
    b, e = string.find(line, "@.-%.")
    if b then total = total + b - 1 + e end
    if string.find(line, "^item %d+: .*$") then total = total + 1 end
    total = total + spans(string.find(line, "(%d+)-(%d+)-(%d+)"))
    total = total + spans(string.find(line, "([%w_]+)@([%w_]+)%.com"))
    total = total + spans(string.find(line, "<([%w_]*)>"))
    total = total + spans(string.find(line, "^item (%d+)"))
    total = total + spans(status(line))
  end
  total = total % 1000003
end
print(total)
