// CPU benchmark: 2,000,000 foreach steps, half over an array, half over a table
local a = [], t = {}
for (local i = 0; i < 1000; i++) { a.push(i); t["k" + i] <- i }
local s = 0
for (local r = 0; r < 1000; r++) {
  foreach (i, v in a) s += v
  foreach (k, v in t) s += v
  s = s % 1000003
}
print(s + "\n")
