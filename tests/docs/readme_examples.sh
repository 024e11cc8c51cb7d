#!/usr/bin/env bash
# Runs every shell example of the README's "Running" sections and of "Boards under DOSBox or
# DOSEMU", as written there, and checks what each one leaves behind.
#
#   readme_examples.sh README.md PROGRAM_DIR... -- MAKE_SAMPLE_DATA
#
# The examples are the README's ```sh blocks (run with sh -e) and ```crontab blocks (each line's
# command, after the five time fields and up to a "%" that is not "\%", run with sh as cron runs
# it: in the home directory, with cron's environment alone, PATH=/usr/bin:/bin unless a PATH=
# line of the block says otherwise; /usr/local/bin, where the programs are installed from
# source, stands for a directory that holds the built programs). Each
# block follows a comment "<!-- makes: FILE... -->" naming, relative to the home directory, the
# files it creates or changes ("nothing" for none); the check fails unless the block exits with 0
# and exactly those files are new or changed.
#
# The examples run in order in one scratch home directory (HOME points there) that holds the
# boards the README talks about: ~/bbs with its user file in data/ and a text/ directory for the
# bulletins, and the DOSBox drive ~/dosbox/c with BBS/DATA/USERS.DAT and BBS/TEXT/. The
# programs' directories come first on PATH.
set -euo pipefail

readme=$1
shift
path_dirs=
while [ "$1" != "--" ]; do
  path_dirs="$path_dirs${path_dirs:+:}$1"
  shift
done
make_sample_data=$2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch/home
export PATH="$path_dirs:$PATH"
unset TALLY_DRIVES

# Where the crontab lines find the installed programs.
installed=$scratch/usr/local/bin
mkdir -p "$installed"
IFS=: read -ra dirs <<<"$path_dirs"
for dir in "${dirs[@]}"; do
  for program in tallymon tallyset; do
    if [ -x "$dir/$program" ]; then ln -sf "$dir/$program" "$installed/$program"; fi
  done
done
as_installed() {
  printf '%s\n' "$1" | sed "s|/usr/local/bin|$installed|g"
}
# A command as cron runs it, in the home directory: sh -c with cron's environment.
run_as_cron() {
  (cd "$HOME" && env -i HOME="$HOME" LOGNAME="$(id -un)" SHELL=/bin/sh \
     PATH="$(as_installed "$1")" sh -c "$(as_installed "$2")")
}

# A crontab line's command as cron hands it to sh: "\%" is a "%", and the first other "%" ends
# the command (cron gives what follows it as standard input, which no example uses).
cron_command() {
  local text=$1 result=
  while [ -n "$text" ]; do
    case $text in
      '\%'*) result+=%; text=${text:2} ;;
      %*) break ;;
      *) result+=${text:0:1}; text=${text:1} ;;
    esac
  done
  printf '%s' "$result"
}

# The boards.
mkdir -p "$HOME/bbs/data" "$HOME/bbs/text" "$HOME/dosbox/c/BBS/DATA" "$HOME/dosbox/c/BBS/TEXT"
mkdir "$scratch/sample"
"$make_sample_data" "$scratch/sample" >/dev/null
cp "$scratch/sample/USERS.DAT" "$HOME/bbs/data/USERS.DAT"
cp "$scratch/sample/USERS.DAT" "$HOME/dosbox/c/BBS/DATA/USERS.DAT"

# The examples, one file each: N.kind (sh or crontab), N.makes, N.text.
examples=$scratch/examples
mkdir "$examples"
awk -v out="$examples" '
  /^## / { in_section = ($0 ~ /^## Running / || $0 == "## Boards under DOSBox or DOSEMU") }
  !in_section { next }
  in_block && /^```$/ { in_block = 0; makes = ""; next }
  in_block { print > (out "/" n ".text"); next }
  /^<!-- makes: .* -->$/ { makes = $0; sub(/^<!-- makes: /, "", makes); sub(/ -->$/, "", makes) }
  /^```(sh|crontab)$/ {
    n++
    in_block = 1
    kind = substr($0, 4)
    print kind > (out "/" n ".kind")
    printf "%s", makes > (out "/" n ".makes")
    printf "" > (out "/" n ".text")
  }
' "$readme"

count=$(find "$examples" -name '*.kind' | wc -l)
if [ "$count" -eq 0 ]; then
  echo "no shell examples found in the Running sections of $readme" >&2
  exit 1
fi

# One line a file: its inode, modification time and contents' hash, then its name; a file
# replaced by a new one with the same bytes counts as changed.
snapshot() {
  (cd "$HOME" && find . -type f -printf '%P\n' | while IFS= read -r file; do
     printf '%s:%s %s\n' "$(stat -c '%i:%Y.%y' "$file" | tr -d ' ')" \
       "$(sha256sum <"$file" | cut -d' ' -f1)" "$file"
   done) | LC_ALL=C sort
}

# The files new, changed or gone between two snapshots, one a line, sorted.
changed_files() {
  LC_ALL=C comm -3 "$1" "$2" | sed 's/^\t//' | cut -d' ' -f2- | LC_ALL=C sort -u
}

failures=0
for ((i = 1; i <= count; i++)); do
  kind=$(cat "$examples/$i.kind")
  makes=$(cat "$examples/$i.makes")
  text=$(cat "$examples/$i.text")
  if [ -z "$makes" ]; then
    echo "example $i has no <!-- makes: ... --> comment before it:" >&2
    printf '%s\n' "$text" >&2
    failures=$((failures + 1))
    continue
  fi
  snapshot >"$scratch/before"
  status=0
  case $kind in
    sh)
      (cd "$HOME" && sh -e -c "$text") </dev/null >"$scratch/output" 2>&1 || status=$?
      ;;
    crontab)
      cron_path=/usr/bin:/bin
      while IFS= read -r line; do
        case $line in '' | '#'*) continue ;; esac
        if [[ $line =~ ^PATH=(.*)$ ]]; then
          cron_path=${BASH_REMATCH[1]}
          continue
        fi
        command=$(cron_command "$(printf '%s\n' "$line" | sed -E 's/^([^ ]+ +){5}//')")
        run_as_cron "$cron_path" "$command" </dev/null >"$scratch/output" 2>&1 || status=$?
      done <<<"$text"
      ;;
  esac
  snapshot >"$scratch/after"
  actual=$(changed_files "$scratch/before" "$scratch/after")
  expected=$([ "$makes" = nothing ] || printf '%s\n' $makes | LC_ALL=C sort -u)
  if [ "$status" -ne 0 ] || [ "$actual" != "$expected" ]; then
    echo "README example $i ($kind) failed:" >&2
    printf '%s\n' "$text" | sed 's/^/    /' >&2
    echo "  exit status $status (expected 0)" >&2
    echo "  files made or changed: ${actual:-none}" | tr '\n' ' ' >&2
    echo >&2
    echo "  expected: $makes" >&2
    echo "  output:" >&2
    sed 's/^/    /' "$scratch/output" >&2
    failures=$((failures + 1))
  fi
done

# Cron's own PATH holds no program installed from source: a line that names the program alone
# finds nothing there, which is why the README's lines say where it is.
# (Where the package is installed, /usr/bin/tallymon is found, and there is nothing to see.)
status=127
if [ ! -e /usr/bin/tallymon ] && [ ! -e /bin/tallymon ]; then
  status=0
  run_as_cron /usr/bin:/bin "cd ~/bbs && tallymon" </dev/null >"$scratch/output" 2>&1 || status=$?
fi
if [ "$status" -ne 127 ]; then
  echo "under cron's PATH 'cd ~/bbs && tallymon' ended with $status, not 127 (not found)" >&2
  failures=$((failures + 1))
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures of $count README examples failed" >&2
  exit 1
fi
echo "all $count README examples ran as written"
