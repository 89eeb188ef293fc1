-- CPU benchmark: 2,000,000 method calls on class instances, with member reads and writes
local Vec = {}
Vec.__index = Vec
function Vec.new(a, b) return setmetatable({x = a, y = b}, Vec) end
function Vec:add(o) self.x = self.x + o.x; self.y = self.y + o.y end
function Vec:dot(o) return self.x * o.x + self.y * o.y end
local p, d, s = Vec.new(0, 0), Vec.new(1, 2), 0
for i = 0, 999999 do p:add(d); s = (s + (p:dot(d) & 0xFF)) % 1000003 end
print(s)
