import csv
import io

lines = []
x = 1
for i in range(1, 100001):
    x = (x * 75 + 74) % 65537
    lines.append(f'{i},"item {i}, v",{x},{i * 7 % 1000}\r\n')
text = "".join(lines)
rows = list(csv.reader(io.StringIO(text, newline="")))
rows.sort(key=lambda r: float(r[2]))
total = sum(float(r[2]) for r in rows)
out = io.StringIO(newline="")
csv.writer(out, lineterminator="\r\n").writerows(rows)
written = out.getvalue()
first, last = written.split("\r\n")[0], written.split("\r\n")[-2]
print(int(total))
print(first)
print(last)
print(len(written.encode()))
