-- CPU benchmark: 2,000,000 foreach steps, half over an array, half over a table
local a, t = {}, {}
for i = 0, 999 do a[#a + 1] = i; t["k" .. i] = i end
local s = 0
for r = 1, 1000 do
  for i, v in ipairs(a) do s = s + v end
  for k, v in pairs(t) do s = s + v end
  s = s % 1000003
end
print(s)
