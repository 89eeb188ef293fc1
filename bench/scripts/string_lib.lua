-- CPU benchmark: 100,000 records through format, strip, split, find, slice, case and number conversions
local total = 0
local find, sub, upper, format, match = string.find, string.sub, string.upper, string.format, string.match
for i = 0, 99999 do
  local s = format("  %d;%s;%.3f;%x  ", i, "name" .. (i % 10), i * 0.5, i)
  local t = match(s, "^%s*(.-)%s*$")
  local parts = {}
  for field in t:gmatch("[^;]+") do parts[#parts + 1] = field end
  local n = math.tointeger(tonumber(parts[1])) + math.floor(tonumber(parts[3])) + #parts[2] + #parts
  n = n + (find(t, "name", 1, true) - 1) + (find(t, ";", 7, true) - 1) + #sub(t, 1, 4) + #sub(t, -3)
  n = n + #upper(t) + #tostring(i) + #parts[4]
  total = (total + n) % 1000003
end
print(total)
