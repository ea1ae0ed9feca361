local vocabulary = {"りんご", "みかん", "ぶどう", "もも", "なし", "かき", "いちご", "すいか", "メロン", "バナナ", "レモン", "キウイ"}
local x = 1
local parts = {}
for i = 1, 1000000 do
  x = (x * 75 + 74) % 65537
  parts[#parts + 1] = vocabulary[x % 12 + 1] .. " "
end
local text = table.concat(parts)
local counts, kinds = {}, 0
for word in text:gmatch("([^ ]*) ") do
  if counts[word] then
    counts[word] = counts[word] + 1
  else
    counts[word] = 1
    kinds = kinds + 1
  end
end
local best, most = "", 0
for word, c in pairs(counts) do
  if c > most then
    best, most = word, c
  end
end
print(best .. " " .. most .. " " .. kinds)
