// CPU benchmark: 300,000 rounds of _get, _set, _add, _cmp and _call on class instances and of reads
// through a table's delegate
class Num {
  v = 0; last = 0
  constructor(x) { v = x }
  function _get(k) { return k.len() }
  function _set(k, x) { last = x }
  function _add(o) { return v + o.v }
  function _cmp(o) { return v - o.v }
  function _call(self, k) { return v * k }
}
local a = Num(1), b = Num(2), base = {scale = 3}, t = {own = 1}
delegate base : t
local total = 0
for (local i = 0; i < 300000; i++) {
  a.other = i
  local s = a.missing + (a + b) + a(i & 7) + t.scale + a.last
  if (a < b) s++
  total = (total + s) % 1000003
}
print(total + "\n")
