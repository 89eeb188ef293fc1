// CPU benchmark: 200,000 closures over a free variable, each called 10 times
function makeAdder(k) { return function(v) : (k) { return v + k } }
local sum = 0
for (local i = 0; i < 200000; i++) {
  local f = makeAdder(i % 100)
  for (local j = 0; j < 10; j++) sum = (sum + f(j)) % 1000003
}
print(sum + "\n")
