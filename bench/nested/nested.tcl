proc main {} {
  set n 0
  set marks ""
  for {set i 1} {$i <= 1500} {incr i} {
    for {set j 1} {$j <= 1500} {incr j} {
      if {($i + $j) % 3 == 0} {
        incr n
      } elseif {$j < $i} {
        incr n 2
      } else {
        incr n -1
      }
      if {$j == $i} {
        append marks "*"
      }
    }
  }
  puts "$n [string length $marks]"
}
main
