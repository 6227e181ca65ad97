# Small helpers of the benchmark scripts, sourced by them: wall-clock readings and the
# arithmetic on them (bash has no floating point, so awk does it).

now() { date +%s.%N; }
# seconds START END: the time between two readings of now, to the millisecond.
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
# ratio A B [DECIMALS]: A / B, with two decimals unless told otherwise.
ratio() { awk -v a="$1" -v b="$2" -v d="${3:-2}" 'BEGIN { printf "%.*f", d, a / b }'; }
# best SO_FAR VALUE: the smaller of the two (SO_FAR may be empty).
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }
# larger SO_FAR VALUE: the larger of the two.
larger() { awk -v a="$1" -v b="$2" 'BEGIN { print (b > a) ? b : a }'; }
# mib KIB: kibibytes as whole mebibytes.
mib() { awk -v k="$1" 'BEGIN { printf "%.0f", k / 1024 }'; }
