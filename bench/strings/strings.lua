-- Lua strings are bytes; utf8.len and a byte search stand in for character work.
local base = "ぽらんては日本語で書くスクリプト言語です。表計算やファイル処理、ウィンドウを使った道具も作れます。"
local t = string.rep(base, 8)
local n = 0
for _ = 1, 10000 do
  local u = t:gsub("スクリプト", "プログラム")
  local at = u:find("道具", 1, true)
  n = n + utf8.len(u) + utf8.len(u:sub(1, at - 1)) + 1
end
print(n)
