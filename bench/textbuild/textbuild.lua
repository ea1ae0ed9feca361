-- Lua strings are bytes; utf8.len and a plain byte search stand in for character work.
local pieces = {}
for i = 1, 200000 do
  pieces[#pieces + 1] = "項目" .. i .. "、"
end
local text = table.concat(pieces)
local count, at = 0, 1
while true do
  local s, e = text:find("7、", at, true)
  if not s then break end
  count = count + 1
  at = e + 1
end
local found = text:find("項目123456、", 1, true)
print(utf8.len(text) .. " " .. count .. " " .. (utf8.len(text:sub(1, found - 1)) + 1))
