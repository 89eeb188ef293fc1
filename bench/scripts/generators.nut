// CPU benchmark: 500,000 values from a generator, 200,000 suspensions of a thread
function gen(n) { for (local i = 0; i < n; i++) yield i }
local s = 0
foreach (v in gen(500000)) s = (s + v) % 1000003
local th = newthread(function(n) { for (local i = 0; i < n; i++) suspend(i); return -1 })
local r = th.call(200000)
while (th.getstatus() == "suspended") { s = (s + r) % 1000003; r = th.wakeup() }
print(s + "\n")
