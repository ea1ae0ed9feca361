local n = 0
local marks = ""
for i = 1, 1500 do
  for j = 1, 1500 do
    if (i + j) % 3 == 0 then
      n = n + 1
    elseif j < i then
      n = n + 2
    else
      n = n - 1
    end
    if j == i then
      marks = marks .. "*"
    end
  end
end
print(n .. " " .. #marks)
