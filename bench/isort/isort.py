a = []
x = 1
for i in range(2000):
    x = (x * 75 + 74) % 65537
    a.append(x)
for i in range(1, 2000):
    v = a[i]
    j = i - 1
    while j >= 0 and a[j] > v:
        a[j + 1] = a[j]
        j -= 1
    a[j + 1] = v
check = 0
for i in range(2000):
    check = (check * 31 + a[i]) % 1000003
print(a[0], a[1000], a[1999], check)
