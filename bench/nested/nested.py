n = 0
marks = ""
for i in range(1, 1501):
    for j in range(1, 1501):
        if (i + j) % 3 == 0:
            n += 1
        elif j < i:
            n += 2
        else:
            n -= 1
        if j == i:
            marks += "*"
print(n, len(marks))
