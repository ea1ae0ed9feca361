-- Simpson's rule for the integral of 4/(1+x^2) over [0, 1], which is pi
local n = 100000
local h = 1.0 / n
local s = 4.0 / (1.0 + 0.0) + 4.0 / (1.0 + 1.0)
for i = 1, n - 1 do
  local x = i * h
  if i % 2 == 1 then
    s = s + 4.0 * (4.0 / (1.0 + x * x))
  else
    s = s + 2.0 * (4.0 / (1.0 + x * x))
  end
end
local simpson = s * h / 3.0

-- Monte Carlo: points in the unit square that fall inside the quarter circle
local seed = 12345
local inside = 0
local points = 100000
for i = 1, points do
  seed = seed * 16807 % 2147483647
  local x = seed / 2147483647
  seed = seed * 16807 % 2147483647
  local y = seed / 2147483647
  if x * x + y * y < 1.0 then
    inside = inside + 1
  end
end
print(string.format("%.10f %.6f %d", simpson, 4.0 * inside / points, inside))
