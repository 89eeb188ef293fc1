// Literals at their edges and every operator in one precedence chain.
local a = 0x7FFFFFFF, b = -2147483647 - 1, c = 'z', d = 1.5e-3, e = .25, f = 3e+2
local g = a & b | c ^ ~d.tointeger() << 2 >> 1 >>> 3
local h = (a + b * c - d / e % 7) <= f && !(g != 0) || a >= b
local i = h ? a <=> b : c in { z = 1 } ? -1 : +1
i += 1; i -= 2; i *= 3; i /= 4; i %= 5; i <- i
local j = typeof i + typeof clone [] + (a instanceof Object).tostring()
/* a block comment /* not nested */
# a hash comment
local k = [1, [2, [3, [4, [5]]]]][1][1][1][1][0]
