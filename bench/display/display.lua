-- 100,000 lines printed
for i = 1, 100000 do
  print("行" .. i)
end
