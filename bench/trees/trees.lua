local function walk(path, depth)
  if depth == 0 then
    if path:find("右左右", 1, true) then
      return 1
    end
    return 0
  end
  return walk(path .. "左", depth - 1) + walk(path .. "右", depth - 1)
end

print(walk("", 19))
