local i, s = 0, 0
while i < 1000000 do
  i = i + 1
  s = s + i
end
print(s)
