-- CPU benchmark: 200,000 records formatted into text and parsed back
local total = 0
for i = 0, 199999 do
  local s = string.format("%d,%s,%.2f", i, "item", i * 0.25)
  local parts = {}
  for field in s:gmatch("[^,]+") do parts[#parts + 1] = field end
  total = (total + math.tointeger(tonumber(parts[1])) + math.floor(tonumber(parts[3])) + #parts[2]) % 1000003
end
print(total)
