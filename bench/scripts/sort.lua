-- CPU benchmark: 20 arrays of 10,000 numbers sorted with a comparison function
local x, total = 12345, 0
for r = 1, 20 do
  local a = {}
  for i = 1, 10000 do x = (x * 1103515245 + 12345) & 0x7FFFFFFF; a[i] = x % 100000 end
  table.sort(a, function(p, q) return p > q end)
  total = (total + a[1] - a[10000]) % 1000003
end
print(total)
