proc main {} {
  set n 200000
  set prime [dict create]
  for {set i 2} {$i <= $n} {incr i} {
    dict set prime $i 1
  }
  for {set i 2} {$i * $i <= $n} {incr i} {
    if {[dict get $prime $i] == 1} {
      for {set j [expr {$i * $i}]} {$j <= $n} {incr j $i} {
        dict set prime $j 0
      }
    }
  }
  set count 0
  set last 0
  for {set i 2} {$i <= $n} {incr i} {
    if {[dict get $prime $i] == 1} {
      incr count
      set last $i
    }
  }
  puts "$count $last"
}
main
