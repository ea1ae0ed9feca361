local n = 200000
local prime = {}
for i = 2, n do
  prime[i] = 1
end
local i = 2
while i * i <= n do
  if prime[i] == 1 then
    local j = i * i
    while j <= n do
      prime[j] = 0
      j = j + i
    end
  end
  i = i + 1
end
local count, last = 0, 0
for k = 2, n do
  if prime[k] == 1 then
    count = count + 1
    last = k
  end
end
print(count .. " " .. last)
