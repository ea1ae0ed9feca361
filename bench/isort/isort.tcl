proc main {} {
  set a {}
  set x 1
  for {set i 0} {$i < 2000} {incr i} {
    set x [expr {($x * 75 + 74) % 65537}]
    lappend a $x
  }
  for {set i 1} {$i < 2000} {incr i} {
    set v [lindex $a $i]
    set j [expr {$i - 1}]
    while {$j >= 0 && [lindex $a $j] > $v} {
      lset a [expr {$j + 1}] [lindex $a $j]
      incr j -1
    }
    lset a [expr {$j + 1}] $v
  }
  set check 0
  foreach v $a {
    set check [expr {($check * 31 + $v) % 1000003}]
  }
  puts "[lindex $a 0] [lindex $a 1000] [lindex $a 1999] $check"
}
main
