# 100,000 lines printed
for i in range(1, 100001):
    print(f"行{i}")
