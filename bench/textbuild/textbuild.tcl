proc main {} {
  set text ""
  for {set i 1} {$i <= 200000} {incr i} {
    append text "項目" $i "、"
  }
  set count 0
  set at 0
  while {[set at [string first "7、" $text $at]] >= 0} {
    incr count
    incr at 2
  }
  puts "[string length $text] $count [expr {[string first "項目123456、" $text] + 1}]"
}
main
