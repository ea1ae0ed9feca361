i = 0
s = 0
while i < 1000000:
    i += 1
    s += i
print(s)
