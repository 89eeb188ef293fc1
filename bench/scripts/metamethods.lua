-- CPU benchmark: 300,000 rounds of _get, _set, _add, _cmp and _call on class instances and of reads
-- through a table's delegate
local Num = {}
Num.__index = function(o, k) return #k end
Num.__newindex = function(o, k, x) rawset(o, "last", x) end
Num.__add = function(p, q) return p.v + q.v end
Num.__lt = function(p, q) return p.v < q.v end
Num.__call = function(o, k) return o.v * k end
local function new(x) local o = setmetatable({v = x}, Num); rawset(o, "last", 0); return o end
local a, b = new(1), new(2)
local t = setmetatable({own = 1}, {__index = {scale = 3}})
local total = 0
for i = 0, 299999 do
  a.other = i
  local s = a.missing + (a + b) + a(i & 7) + t.scale + a.last
  if a < b then s = s + 1 end
  total = (total + s) % 1000003
end
print(total)
