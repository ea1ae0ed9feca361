# a small CSV reader and writer: quoted fields may hold commas, doubled quotes and line breaks
proc parse {text} {
  set rows {}
  set row {}
  set i 0
  set n [string length $text]
  while {$i < $n} {
    if {[string index $text $i] eq "\""} {
      set field ""
      set j [expr {$i + 1}]
      while 1 {
        set q [string first "\"" $text $j]
        append field [string range $text $j [expr {$q - 1}]]
        if {[string index $text [expr {$q + 1}]] eq "\""} {
          append field "\""
          set j [expr {$q + 2}]
        } else {
          set i [expr {$q + 1}]
          break
        }
      }
      lappend row $field
    } else {
      set j $i
      while {$j < $n && [string first [string index $text $j] ",\r\n"] < 0} { incr j }
      lappend row [string range $text $i [expr {$j - 1}]]
      set i $j
    }
    set c [string index $text $i]
    if {$c eq ","} {
      incr i
    } else {
      if {$c eq "\r"} { incr i }
      if {[string index $text $i] eq "\n"} { incr i }
      lappend rows $row
      set row {}
    }
  }
  return $rows
}

proc quote {cell} {
  if {[regexp {[",\r\n]} $cell]} { return "\"[string map {\" \"\"} $cell]\"" }
  return $cell
}

proc main {} {
  set text ""
  set x 1
  for {set i 1} {$i <= 100000} {incr i} {
    set x [expr {($x * 75 + 74) % 65537}]
    append text "$i,\"item $i, v\",$x,[expr {$i * 7 % 1000}]\r\n"
  }
  # lsort is a merge sort: equal keys keep their order
  set rows [lsort -real -index 2 [parse $text]]
  set total 0
  set out {}
  foreach r $rows {
    incr total [lindex $r 2]
    set cells {}
    foreach cell $r { lappend cells [quote $cell] }
    lappend out [join $cells ","]
  }
  set written "[join $out "\r\n"]\r\n"
  puts $total
  puts [lindex $out 0]
  puts [lindex $out end]
  puts [string length $written]
}
main
