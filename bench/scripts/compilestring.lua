-- CPU benchmark: 20,000 small scripts compiled from text and run
local total = 0
for i = 0, 19999 do
  local text = "local a, b, s = " .. i .. ", {" .. i .. ", " .. i .. " * 2, \"x\"}, 0\n" ..
               "local g = function(x) return x + 1 end\n" ..
               "for j = 0, 2 do if j ~= 1 then s = s + g(b[j % 2 + 1]) end end\n" ..
               "return s + #b"
  total = (total + load(text)()) % 1000003
end
print(total)
