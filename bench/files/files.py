b = b"0123456789abcdef"
for _ in range(16):
    b = b + b
b = b + b
b = b + b
c = b + b
c = c + c
c = c + c
d = c + c
s = d + c + b
with open("big.tmp", "wb") as f:
    f.write(s)
with open("big.tmp", "rb") as f:
    t = f.read()
print(len(t))
import os
os.remove("big.tmp")
