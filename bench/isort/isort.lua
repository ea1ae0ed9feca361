local a = {}
local x = 1
for i = 1, 2000 do
  x = (x * 75 + 74) % 65537
  a[i] = x
end
for i = 2, #a do
  local v = a[i]
  local j = i - 1
  while j >= 1 and a[j] > v do
    a[j + 1] = a[j]
    j = j - 1
  end
  a[j + 1] = v
end
local check = 0
for i = 1, #a do
  check = (check * 31 + a[i]) % 1000003
end
print(a[1] .. " " .. a[1001] .. " " .. a[2000] .. " " .. check)
