proc main {} {
  # Simpson's rule for the integral of 4/(1+x^2) over [0, 1], which is pi
  set n 100000
  set h [expr {1.0 / $n}]
  set s [expr {4.0 / (1.0 + 0.0) + 4.0 / (1.0 + 1.0)}]
  for {set i 1} {$i < $n} {incr i} {
    set x [expr {$i * $h}]
    if {$i % 2 == 1} {
      set s [expr {$s + 4.0 * (4.0 / (1.0 + $x * $x))}]
    } else {
      set s [expr {$s + 2.0 * (4.0 / (1.0 + $x * $x))}]
    }
  }
  set simpson [expr {$s * $h / 3.0}]

  # Monte Carlo: points in the unit square that fall inside the quarter circle
  set seed 12345
  set inside 0
  set points 100000
  for {set i 0} {$i < $points} {incr i} {
    set seed [expr {$seed * 16807 % 2147483647}]
    set x [expr {$seed / 2147483647.0}]
    set seed [expr {$seed * 16807 % 2147483647}]
    set y [expr {$seed / 2147483647.0}]
    if {$x * $x + $y * $y < 1.0} {
      incr inside
    }
  }
  puts [format "%.10f %.6f %d" $simpson [expr {4.0 * $inside / $points}] $inside]
}
main
