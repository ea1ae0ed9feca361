local h = {}
for i = 1, 100000 do h["k" .. i] = i end
local s = 0
for i = 1, 100000 do s = s + h["k" .. i] end
print(s)
