-- CPU benchmark: 500,000 values from a generator, 200,000 suspensions of a thread
local function gen(n) return coroutine.wrap(function() for i = 0, n - 1 do coroutine.yield(i) end end) end
local s = 0
for v in gen(500000) do s = (s + v) % 1000003 end
local co = coroutine.create(function(n) for i = 0, n - 1 do coroutine.yield(i) end return -1 end)
local _, r = coroutine.resume(co, 200000)
while coroutine.status(co) == "suspended" do s = (s + r) % 1000003; _, r = coroutine.resume(co) end
print(s)
