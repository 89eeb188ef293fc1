// The engine's additions: UTF-8 names and text, $ verbatim strings, @ to-string.
local 変数 = 12
local 名前_2 = "日本語のテキスト\n"
local path = $"C:\dir\file ""quoted"""
local multi = $"line one
line two"
print(@変数 + @1.5 + @true + @null + 名前_2)
class クラス {
  メンバー = 1
  function 方法(x) { return @x.tostring() + @this.メンバー }
  function _tostring() { return "クラス" }
}
local inst = クラス()
print(@inst + " " + inst.方法(3) + "\n")
const 定数 = 5
enum 列挙 { 一, 二 = 20, 三 }
print(@(定数 + 列挙.三) + "\n")
function f(a, b = 2, c = 3) : (変数) { return @(a + b + c + 変数) }
foreach (k, v in { ア = 1, イ = 2 }) print(k + "=" + @v + ";")
try { throw @[1, 2] } catch (e) { print(e) }
local t = { [1] = @-1, a = ~0x7F, b = 017 >>> 1, c = 'x' }
delete t.a
local g = function(...) { yield vargc; return vargv[0] }
switch (@typeof t) { case "string": break; default: ::u <- null }
