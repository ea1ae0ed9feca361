h = {}
for i in range(1, 100001):
    h["k%d" % i] = i
s = 0
for i in range(1, 100001):
    s += h["k%d" % i]
print(s)
