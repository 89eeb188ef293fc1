// CPU benchmark: 20 arrays of 10,000 numbers sorted with a comparison function
local x = 12345, total = 0
for (local r = 0; r < 20; r++) {
  local a = []
  for (local i = 0; i < 10000; i++) { x = (x * 1103515245 + 12345) & 0x7FFFFFFF; a.push(x % 100000) }
  a.sort(function(p, q) { return q - p })
  total = (total + a[0] - a[9999]) % 1000003
}
print(total + "\n")
