// CPU benchmark: 20,000 small scripts compiled from text and run
local total = 0
for (local i = 0; i < 20000; i++) {
  local text = "local a = " + i + ", b = [a, a * 2, \"x\"], s = 0\n" +
               "local g = function(x) { return x + 1 }\n" +
               "for (local j = 0; j < 3; j++) if (j != 1) s += g(b[j % 2])\n" +
               "return s + b.len()"
  total = (total + compilestring(text)()) % 1000003
}
print(total + "\n")
