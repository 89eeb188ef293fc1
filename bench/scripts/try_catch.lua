-- CPU benchmark: 200,000 errors thrown and caught, and 200,000 reads of missing keys caught
local function fail(i)
  if i & 1 == 1 then error("odd", 0) end
  error({code = i})
end
-- Reading a missing key raises an error, as in the script machine.
local t = setmetatable({here = 1}, {__index = function(_, k) error("the index '" .. k .. "' does not exist", 2) end})
local function missing() return t.missing end
local total = 0
for i = 0, 199999 do
  local ok, e = pcall(fail, i)
  total = total + (type(e) == "string" and 1 or e.code % 7)
  local ok2, v = pcall(missing)
  total = total + (ok2 and v or 2)
  total = total % 1000003
end
print(total)
