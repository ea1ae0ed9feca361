proc main {} {
  set i 0
  set s 0
  while {$i < 1000000} {
    incr i
    incr s $i
  }
  puts $s
}
main
