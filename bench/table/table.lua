-- a small CSV reader and writer: quoted fields may hold commas, doubled quotes and line breaks
local function parse(text)
  local rows, row, i, n = {}, {}, 1, #text
  while i <= n do
    local c = text:sub(i, i)
    if c == '"' then
      local field, j = {}, i + 1
      while true do
        local q = text:find('"', j, true)
        field[#field + 1] = text:sub(j, q - 1)
        if text:sub(q + 1, q + 1) == '"' then
          field[#field + 1] = '"'
          j = q + 2
        else
          i = q + 1
          break
        end
      end
      row[#row + 1] = table.concat(field)
    else
      local j = text:find('[,\r\n]', i) or n + 1
      row[#row + 1] = text:sub(i, j - 1)
      i = j
    end
    c = text:sub(i, i)
    if c == ',' then
      i = i + 1
    else
      if c == '\r' then i = i + 1 end
      if text:sub(i, i) == '\n' then i = i + 1 end
      rows[#rows + 1] = row
      row = {}
    end
  end
  return rows
end

local function quote(cell)
  if cell:find('[",\r\n]') then return '"' .. cell:gsub('"', '""') .. '"' end
  return cell
end

local parts, x = {}, 1
for i = 1, 100000 do
  x = (x * 75 + 74) % 65537
  parts[#parts + 1] = string.format('%d,"item %d, v",%d,%d\r\n', i, i, x, i * 7 % 1000)
end
local rows = parse(table.concat(parts))
for i, r in ipairs(rows) do r.key, r.at = tonumber(r[3]), i end
table.sort(rows, function(a, b)
  if a.key ~= b.key then return a.key < b.key end
  return a.at < b.at
end)
local total, out = 0, {}
for _, r in ipairs(rows) do
  total = total + r.key
  local cells = {}
  for k, cell in ipairs(r) do cells[k] = quote(cell) end
  out[#out + 1] = table.concat(cells, ",") .. "\r\n"
end
local written = table.concat(out)
print(string.format("%d", total))
print((out[1]:gsub("\r\n$", "")))
print((out[#out]:gsub("\r\n$", "")))
print(#written)
