// CPU benchmark: 2,000,000 method calls on class instances, with member reads and writes
class Vec {
  x = 0; y = 0
  constructor(a, b) { x = a; y = b }
  function add(o) { x += o.x; y += o.y }
  function dot(o) { return x * o.x + y * o.y }
}
local p = Vec(0, 0), d = Vec(1, 2), s = 0
for (local i = 0; i < 1000000; i++) { p.add(d); s = (s + (p.dot(d) & 0xFF)) % 1000003 }
print(s + "\n")
