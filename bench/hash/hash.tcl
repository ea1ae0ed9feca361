proc main {} {
  set h [dict create]
  for {set i 1} {$i <= 100000} {incr i} { dict set h k$i $i }
  set s 0
  for {set i 1} {$i <= 100000} {incr i} { incr s [dict get $h k$i] }
  puts $s
}
main
