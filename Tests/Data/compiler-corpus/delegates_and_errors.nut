// Delegates, weak references, attributes, nested classes and functions,
// then code the compiler must refuse after it.
local proto = { greet = function() { return "hi " + name } }
local obj = delegate proto : { name = "n" }
local w = obj.weakref()
class Outer {
  static Inner = class { x = null; constructor() { x = @() ::print("in") } }
  </ doc = "member", weight = 2.5 /> member = null
  function _get(key) { return base.rawget(key) }
}
local fns = [ function(a) { return function(b) { return a + b } }(1) ]
foreach (i, f in fns) { local r = f(i); do { r--; } while (r > 0) }
local s = "unterminated
function broken( { return }
