// CPU benchmark: 300,000 class instances, tables and closures made and dropped
class Node {
  a = 0; b = null
  constructor(x) { a = x }
  function get() { return a }
}
local total = 0
for (local i = 0; i < 300000; i++) {
  local n = Node(i)
  local t = {x = i, y = i + 1, z = "s"}
  local f = function() : (n) { return n.a }
  total = (total + n.get() + t.y + f()) % 1000003
}
print(total + "\n")
