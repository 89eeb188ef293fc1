-- CPU benchmark: 60,000 script threads, each made, called, suspended and woken
local s = 0
local body = function(n) local got = coroutine.yield(n * 2); return got + n end
for i = 0, 59999 do
  local co = coroutine.create(body)
  local _, r = coroutine.resume(co, i)
  local _, r2 = coroutine.resume(co, 3)
  s = (s + r + r2) % 1000003
end
print(s)
