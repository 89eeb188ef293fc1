// Deep nesting of blocks, loops and expressions, and a long statement list.
function f(n) {
  if (n) { if (n > 1) { while (n) { for (local i = 0; i < n; i++) { switch (i) { case 0: { n--; break } default: { if (i % 2) { continue } else { n -= i } } } } } } }
  return ((((((((((n + 1) * 2) - 3) / 4) % 5) + 6) * 7) - 8) / 9) % 10)
}
local t = { a = { b = { c = { d = { e = { f = [ { g = [ [ [ 1 ] ] ] } ] } } } } } }
local x = t.a.b.c.d.e.f[0].g[0][0][0]; x++; ++x; x--; --x; -x; !x; ~x
