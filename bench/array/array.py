lines = []
for i in range(1, 1000001):
    lines.append(str(i))
text = "\r\n".join(lines) + "\r\n"
s = 0
for line in text.splitlines():
    s += int(line)
print(s)
