// CPU benchmark: 200,000 errors thrown and caught, and 200,000 reads of missing keys caught
function fail(i) {
  if (i & 1) throw "odd"
  throw {code = i}
}
local t = {here = 1}, total = 0
for (local i = 0; i < 200000; i++) {
  try { fail(i) } catch (e) { total += typeof e == "string" ? 1 : e.code % 7 }
  try { total += t.missing } catch (e) { total += 2 }
  total = total % 1000003
}
print(total + "\n")
