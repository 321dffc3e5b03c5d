#!/bin/sh
# Writes the manual page of one program from its own --help and --version,
# gzip-compressed: make-manpage.sh PROGRAM OUT.1.gz [DATE]
# The help's headings ("用法:", "选项:", "环境变量:", …) become the page's
# sections, its two-column rows tagged paragraphs.
set -eu
exe="$1"
out="$2"
date="${3:-$(date -u +%Y-%m-%d)}"
name="$(basename "$exe")"
version="$("$exe" --version | sed -n '1s/.* //p')"
others=""
for f in "$(dirname "$exe")"/corvane "$(dirname "$exe")"/corvane-*; do
  [ -x "$f" ] && [ "$(basename "$f")" != "$name" ] && others="$others $(basename "$f")"
done
tmp="$out.tmp.$$"
"$exe" --help | LC_ALL=C awk -v name="$name" -v version="$version" -v date="$date" -v others="$others" '
function esc(s) {
  gsub(/\\/, "\\e", s)
  gsub(/-/, "\\-", s)
  if (s ~ /^[.\047]/) s = "\\&" s
  # A line may break after any Chinese character (groff finds no spaces in a Chinese run).
  gsub(/[\344-\351][\200-\277][\200-\277]/, "&\\:", s)
  return s
}
function flush_row() {
  if (row_name != "") {
    print ".TP"
    print ".B " esc(row_name)
    if (row_text != "") print esc(row_text)
  }
  row_name = ""; row_text = ""
}
BEGIN {
  upper = toupper(name)
  printf ".TH %s 1 \"%s\" \"Corvane %s\" \"Corvane 手册\"\n", esc(upper), date, version
  # Chinese runs have no spaces to stretch: lines are set ragged-right, never justified.
  print ".ad l"
  section = "head"
}
/^用法: / {
  flush_row()
  usage = substr($0, length("用法: ") + 1)
  sub(/^[^ ]+ ?/, "", usage)
  print ".SH 名称"
  print esc(name) " \\- " esc(desc1)
  print ".SH 用法"
  print ".B " esc(name)
  if (usage != "") print esc(usage)
  if (desc != "") { print ".SH 描述"; print esc(desc) }
  section = "body"
  next
}
section == "head" {
  if ($0 != "") { if (desc1 == "") desc1 = $0; desc = desc == "" ? $0 : desc "\n.PP\n" $0 }
  next
}
/^[^ ].*:$/ {
  flush_row()
  heading = substr($0, 1, length($0) - 1)
  print ".SH " esc(heading)
  example = (heading == "示例")
  next
}
/^$/ { flush_row(); next }
example {
  line = $0; sub(/^ +/, "", line)
  if ($0 ~ /^      /) { print ".PP"; print esc(line) }
  else { print ".PP"; print ".nf"; print ".B " esc(line); print ".fi" }
  next
}
/^                              / {
  line = $0; sub(/^ +/, "", line)
  row_text = row_text == "" ? line : row_text "\n" line
  next
}
/^  [^ ]/ {
  flush_row()
  line = substr($0, 3)
  if (match(line, /   */)) {
    row_name = substr(line, 1, RSTART - 1)
    row_text = substr(line, RSTART + RLENGTH)
  } else {
    row_name = line
  }
  next
}
{ flush_row(); print esc($0) }
END {
  flush_row()
  n = split(others, list, " ")
  if (n > 0) {
    print ".SH 参见"
    s = ""
    for (i = 1; i <= n; i++) s = s (s == "" ? "" : ",\n") ".BR " esc(list[i]) " (1)"
    print s
  }
  print ".PP"
  print "完整说明见项目的 README.md。"
}' >"$tmp.1"
gzip -9n -c "$tmp.1" >"$tmp"
rm -f "$tmp.1"
mv "$tmp" "$out"
