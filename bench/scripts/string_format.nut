// CPU benchmark: 200,000 records formatted into text and parsed back
local total = 0
for (local i = 0; i < 200000; i++) {
  local s = format("%d,%s,%.2f", i, "item", i * 0.25)
  local parts = split(s, ",")
  total = (total + parts[0].tointeger() + parts[2].tofloat().tointeger() + parts[1].len()) % 1000003
}
print(total + "\n")
