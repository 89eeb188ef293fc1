-- CPU benchmark: 300,000 class instances, tables and closures made and dropped
local Node = {}
Node.__index = Node
function Node.new(x) return setmetatable({a = x, b = false}, Node) end
function Node:get() return self.a end
local total = 0
for i = 0, 299999 do
  local n = Node.new(i)
  local t = {x = i, y = i + 1, z = "s"}
  local f = function() return n.a end
  total = (total + n:get() + t.y + f()) % 1000003
end
print(total)
