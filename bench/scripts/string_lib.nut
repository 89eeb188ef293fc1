// CPU benchmark: 100,000 records through format, strip, split, find, slice, case and number conversions
local total = 0
for (local i = 0; i < 100000; i++) {
  local s = format("  %d;%s;%.3f;%x  ", i, "name" + (i % 10), i * 0.5, i)
  local t = strip(s)
  local parts = split(t, ";")
  local n = parts[0].tointeger() + parts[2].tofloat().tointeger() + parts[1].len() + parts.len()
  n += t.find("name") + t.find(";", 6) + t.slice(0, 4).len() + t.slice(-3).len()
  n += t.toupper().len() + i.tostring().len() + parts[3].len()
  total = (total + n) % 1000003
}
print(total + "\n")
