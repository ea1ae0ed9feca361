local function greeting(name, title)
  return name .. title .. "、こんにちは"
end

local total, text = 0, ""
for i = 1, 200000 do
  text = greeting("利用者" .. (i % 100), "さん")
  total = total + utf8.len(text)
end
print(total .. " " .. text)
