proc main {} {
  set vocabulary {りんご みかん ぶどう もも なし かき いちご すいか メロン バナナ レモン キウイ}
  set x 1
  set text ""
  for {set i 0} {$i < 1000000} {incr i} {
    set x [expr {($x * 75 + 74) % 65537}]
    append text [lindex $vocabulary [expr {$x % 12}]] " "
  }
  set counts [dict create]
  foreach word [split [string range $text 0 end-1] " "] {
    dict incr counts $word
  }
  set best ""
  set most 0
  dict for {word c} $counts {
    if {$c > $most} {
      set best $word
      set most $c
    }
  }
  puts "$best $most [dict size $counts]"
}
main
