n = 200000
prime = {}
for i in range(2, n + 1):
    prime[i] = 1
i = 2
while i * i <= n:
    if prime[i] == 1:
        j = i * i
        while j <= n:
            prime[j] = 0
            j += i
    i += 1
count = 0
last = 0
for i in range(2, n + 1):
    if prime[i] == 1:
        count += 1
        last = i
print(count, last)
