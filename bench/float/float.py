# Simpson's rule for the integral of 4/(1+x^2) over [0, 1], which is pi
n = 100000
h = 1.0 / n
s = 4.0 / (1.0 + 0.0) + 4.0 / (1.0 + 1.0)
for i in range(1, n):
    x = i * h
    if i % 2 == 1:
        s += 4.0 * (4.0 / (1.0 + x * x))
    else:
        s += 2.0 * (4.0 / (1.0 + x * x))
simpson = s * h / 3.0

# Monte Carlo: points in the unit square that fall inside the quarter circle
seed = 12345
inside = 0
points = 100000
for i in range(points):
    seed = seed * 16807 % 2147483647
    x = seed / 2147483647
    seed = seed * 16807 % 2147483647
    y = seed / 2147483647
    if x * x + y * y < 1.0:
        inside += 1
print("%.10f %.6f %d" % (simpson, 4.0 * inside / points, inside))
