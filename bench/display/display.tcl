# 100,000 lines printed
for {set i 1} {$i <= 100000} {incr i} {
    puts "行$i"
}
