// CPU benchmark: 60,000 script threads, each made, called, suspended and woken
local s = 0
local body = function(n) { local got = suspend(n * 2); return got + n }
for (local i = 0; i < 60000; i++) {
  local th = newthread(body)
  local r = th.call(i)
  s = (s + r + th.wakeup(3)) % 1000003
}
print(s + "\n")
