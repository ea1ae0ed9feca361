local b = "0123456789abcdef"
for _ = 1, 16 do b = b .. b end
b = b .. b
b = b .. b
local c = b .. b
c = c .. c
c = c .. c
local d = c .. c
local s = d .. c .. b
local f = assert(io.open("big.tmp", "wb"))
f:write(s)
f:close()
f = assert(io.open("big.tmp", "rb"))
local t = f:read("a")
f:close()
print(#t)
os.remove("big.tmp")
