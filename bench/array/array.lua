local parts = {}
for i = 1, 1000000 do
  parts[#parts + 1] = tostring(i)
end
local text = table.concat(parts, "\r\n") .. "\r\n"
local s = 0
for line in text:gmatch("([^\r\n]*)\r\n") do
  s = s + tonumber(line)
end
print(s)
