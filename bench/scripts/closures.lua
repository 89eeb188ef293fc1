-- CPU benchmark: 200,000 closures over a free variable, each called 10 times
local function makeAdder(k) return function(v) return v + k end end
local sum = 0
for i = 0, 199999 do
  local f = makeAdder(i % 100)
  for j = 0, 9 do sum = (sum + f(j)) % 1000003 end
end
print(sum)
