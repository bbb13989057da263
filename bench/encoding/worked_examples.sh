# Sourced by the throughput scripts: a work folder removed on exit, a
# configuration whose ports lead nowhere (no run of a program of ours without
# one), and write_examples FILE, which writes $lines request lines of the
# encoder's worked examples over and over.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config/beepline"
printf '[Ports]\nCOM1=/nonexistent/1\nCOM2=/nonexistent/2\nCOM3=/nonexistent/3\nCOM4=/nonexistent/4\n' \
  > "$work/config/beepline/BEEPLINE.INI"
export XDG_CONFIG_HOME="$work/config"

examples=(
  $'0\t0\t1\t1\tｱｲ'            $'0\t0\t1\t1\tTELｸﾀﾞｻｲ'    $'0\t0\t1\t1\tｶｲｼｬﾆｲｸ'
  $'0\t0\t1\t1\tｱｲｼﾃﾙ'         $'0\t0\t2\t1\tｱｲｼﾃﾙ'       $'0\t0\t4\t1\tｻｷﾆｲｸ'
  $'0\t0\t1\t1\tｷｬｯﾁ'          $'0\t1\t1\t1\t03-1234'     $'1\t0\t1\t1\tｱｲ'
  $'1\t0\t1\t1\tｷﾝｷｭｳ'         $'1\t0\t1\t1\tｷﾝｷｭｳｱｲ'     $'1\t0\t1\t1\tﾃﾞﾝﾜ;0123'
  $'1\t0\t1\t1\tｷﾃﾈ?'          $'1\t0\t1\t1\tｼﾞｻｸ31'      $'1\t0\t1\t2\tｼﾞｻｸ31'
  $'1\t1\t1\t1\t03-1234'       $'1\t0\t1\t1\tｷﾝｷｭｳｼﾞｻｸ31ｱﾘｶﾞﾄｳTELｾﾖﾖﾔｸOKｱｲｳ'
  $'0\t0\t1\t1\tｼﾞﾀｸﾆTELｸﾀﾞｻｲ!ｺﾞﾒﾝﾅｻｲﾏｯﾃﾃ!ﾊﾔ'
)
write_examples() {
  local i
  for ((i = 0; i < lines; ++i)); do
    printf '%s\n' "${examples[i % ${#examples[@]}]}"
  done > "$1"
}
