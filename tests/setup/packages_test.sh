#!/usr/bin/env bash
# Fails when the build or the scripts use something that is on this machine
# only by accident: a file or command whose Debian package is neither named in
# scripts/packages.txt (what scripts/setup.sh installs) nor pulled in by those
# packages' Depends (setup installs without Recommends, so these don't count),
# nor part of every Debian system (Essential or Priority: required).
#
#   packages_test.sh <build folder> [--without PACKAGE]... [--also-scan SCRIPT]...
#   packages_test.sh --scan SCRIPT    only the commands SCRIPT runs, by line
#
# What counts as used:
#   - every CMake package configure found (the *_DIR entries of CMakeCache.txt,
#     checked by their config file), the .pc file of every pkg-config module it
#     asked for, the compilers, ninja and pkg-config;
#   - the include folders of every imported target (imported_include_folders.txt,
#     written by tests/CMakeLists.txt);
#   - every absolute path in the build commands (tools, include folders,
#     libraries) and every header outside the project it included (ninja);
#   - every program that scripts/, .ci/run and the tests' shell scripts run, as
#     the shell parses them (scan_commands below; one that is not on this
#     machine fails, and so does a script whose commands the scan cannot
#     tell), and clang's libFuzzer and sanitizer run times. A program
#     no package owns, in /usr/local/bin say, is judged by the package that has
#     one of its name in /usr/bin, /bin, /usr/sbin or /sbin; with none, it is a
#     local install and fails.
# --without drops a package from the list first, to show what would break
# without it; --also-scan adds a script to those scanned, to show what the
# scan makes of it. Needs apt's package lists; it updates them when they are missing
# (as root or with password-less sudo) or fails saying so.
set -euo pipefail
export LC_ALL=C

# --- The commands a script runs ----------------------------------------------------
# shfmt parses shell code and prints its syntax tree; jq lists every simple
# command in it, wherever it stands (pipelines, lists, $(…), <(…), conditions,
# loops, function bodies): the function it is in (empty at the top), its line,
# and its words, each as L and its text when that is the same at every run, or
# as D and the byte span of its source when it is not ("$x", $(…), "${a[@]}"),
# with " q" after the span when the word is one double-quoted string. A literal's
# line breaks come as \x1e, so that a record is one line. A here-document, a
# quoted string or an awk program is one word's text, so what stands in it is
# never a command. Functions come as F and their name. The listing ends with E,
# so that a listing cut short (no tree, or an empty one) is told from code that
# runs nothing.
read -r -d '' simple_commands <<'JQ' || true
def literal:
  if .Type == "Lit" then .Value | gsub("\\\\(?<c>.)"; .c)
  elif .Type == "SglQuoted" and (.Dollar | not) then .Value
  elif .Type == "DblQuoted" then
    [(.Parts // [])[] | if .Type == "Lit" then .Value | gsub("\\\\(?<c>[$`\"\\\\])"; .c) else error("varies") end]
    | join("")
  else error("varies") end;
def word: . as $word | try ("L" + ([.Parts[] | literal] | join("") | gsub("\n"; "\u001e")))
  catch ("D\($word.Pos.Offset) \($word.End.Offset)"
    + (if ($word.Parts | length) == 1 and $word.Parts[0].Type == "DblQuoted" then " q" else "" end));
def commands($function):
  if type == "array" then .[] | commands($function)
  elif type != "object" then empty
  elif .Type == "FuncDecl" then .Name.Value as $name | "F\u001f\($name)", (.Body | commands($name))
  elif .Type == "CallExpr" and (.Args | length) > 0 then
    (["C", $function, .Args[0].Pos.Line] + [.Args[] | word] | map(tostring) | join("\u001f")),
    (.[] | commands($function))
  else .[] | commands($function) end;
if .Type == "File" then commands(""), "E" else error("not a shell syntax tree") end
JQ

# Builtins and keywords are the shell's own. Wrappers run the command that
# follows their options (timeout's after a duration too); for each, the options
# that take the next word as their value. exec and command are builtins, the
# others programs. sudo is followed but not judged itself: it is how a user who
# is not root gets there, which no package list can give. find's -exec and its
# kin are followed in resolve, and so is the code that bash -c, sh -c, eval and
# trap run.
mapfile -t shell_words < <(compgen -b; compgen -k)
declare -A shell_word=()
for w in "${shell_words[@]}"; do shell_word[$w]=1; done
declare -A wrapper_values=(
  [exec]='-a' [command]='' [timeout]='-s --signal -k --kill-after' [setsid]='' [nohup]=''
  [nice]='-n --adjustment' [env]='-u --unset -C --chdir'
  [setpriv]='--reuid --regid --ruid --euid --rgid --egid --groups --inh-caps --ambient-caps --bounding-set
    --securebits --pdeathsig --selinux-label --apparmor-profile'
  [xargs]='-a --arg-file -d --delimiter -E -I -L -n --max-args -P --max-procs -s --max-chars --process-slot-var'
  [sudo]='-u --user -g --group -h --host -p --prompt -C --close-from -D --chdir -r --role -t --type
    -T --command-timeout -U --other-user'
)

# The scan's state, for the one script scan_commands is scanning. What it
# knows of the script, set before resolve runs:
declare -A functions=()   # the script's own functions: name -> 1
declare -A runner_skip=() # those that run their arguments ("$@"): name -> how many they shift first
declare -A runner_mode=() #   and resolve's MODE where they run them
declare -A stands_for=()  # its '# runs WORD: WHAT' lines: WORD -> WHAT
# What resolve finds, added to by every call:
runs=()         # the programs run, in order
scan_faults=()  # "LINE message": what the scan cannot tell (a variable with no '# runs' line, code that does not parse)
reaches_args='' # set to resolve's MODE when the command is the function's own arguments ("$@")

# command_records SOURCE RECORDS WHY: the simple commands of the shell code
# SOURCE into the array named RECORDS, one element each: the function it is in,
# its line, then its words, unit separators between, each L<text>, or D<source
# text> (Q<source text> for one double-quoted string) for a word that varies.
# The function names go to $functions. Fails, with the reason in the variable
# named WHY, when shfmt or jq fails or SOURCE does not parse.
command_records() {
  local source=$1 tree listing record start end quoted word joined
  local -n into=$2 why=$3
  local -a fields
  into=()
  tree=$(shfmt -ln bash --to-json <<<"$source" 2>&1) || {
    why="shfmt cannot parse it (exit $?): ${tree//$'\n'/ }"
    return 1
  }
  listing=$(jq -r "$simple_commands" <<<"$tree" 2>&1) || {
    why="jq cannot list its commands from shfmt's tree (exit $?): ${listing//$'\n'/ }"
    return 1
  }
  if [[ $listing != E && $listing != *$'\n'E ]]; then
    why="jq's list of its commands is cut short: ${listing//$'\n'/ }"
    return 1
  fi
  while IFS= read -r record; do
    IFS=$'\x1f' read -r -a fields <<<"$record"
    case ${fields[0]} in
      F) functions[${fields[1]}]=1 ;;
      C)
        joined=${fields[1]}$'\x1f'${fields[2]}
        for word in "${fields[@]:3}"; do
          if [[ $word == D* ]]; then
            read -r start end quoted <<<"${word#D}"
            if [[ -n $quoted ]]; then word=Q; else word=D; fi
            word+=${source:start:end-start}
          fi
          joined+=$'\x1f'$word
        done
        into+=("$joined")
        ;;
    esac
  done <<<"$listing"
}

# split_record RECORD FIELDS: RECORD's fields into the array named FIELDS.
split_record() {
  local -n to=$2
  IFS=$'\x1f' read -r -d '' -a to <<<"$1" || true
  to[-1]=${to[-1]%$'\n'}
}

# code_of WORD: the code that WORD hands to a shell, as written: a literal's
# text, or the source of a word that varies, without the double quotes around it
# and their backslashes; what is expanded in it then varies there too.
code_of() {
  case $1 in
    L*) printf '%s' "${1:1}" | tr '\036' '\n' ;;
    Q*) printf '%s\n' "${1:2:${#1}-3}" | sed -E 's/\\([$`"\\])/\1/g' ;;
    *) printf '%s' "${1:1}" ;;
  esac
}

# scan_code WORD LINE FUNCTION MODE: resolves the commands of the code that
# WORD, at LINE, hands to a shell, as if they stood at LINE and below it in
# FUNCTION; MODE is builtin for a new shell (the script's functions are not
# there), shell for eval and trap.
scan_code() {
  local word=$1 line=$2 in_function=$3 mode=$4 code record problem
  local -a code_records fields
  code=$(code_of "$word")
  [[ -n ${code//[[:space:]]/} ]] || return 0
  if ! command_records "$code" code_records problem; then
    scan_faults+=("$line runs code that the scan cannot read, ${word:1}: $problem")
    return 0
  fi
  for record in "${code_records[@]}"; do
    split_record "$record" fields
    resolve "$mode" $((line + fields[1] - 1)) "$in_function" "${fields[@]:2}"
  done
}

# resolve MODE LINE FUNCTION WORD...: what the simple command WORD..., at LINE
# in FUNCTION (empty at the top), runs, through wrappers, the script's own
# functions that run their arguments, find's -exec and the code of bash -c,
# sh -c, eval and trap. Each program goes to $runs; a command that is
# FUNCTION's own arguments ("$@") sets $reaches_args to MODE there; a command
# named by a variable goes by the script's '# runs WORD: …' line, or to
# $scan_faults without one. MODE is shell (functions, builtins and keywords
# first), builtin (after command, or in a new shell: no functions) or program
# (after exec or a wrapper program: the name is a program).
resolve() {
  local mode=$1 line=$2 in_function=$3 word text name option wrapper all_args='^"?\$\{?@\}?"?$' shell_code
  local -a instead command_words
  shift 3
  while (($#)); do
    word=$1
    if [[ $word == [DQ]* ]]; then
      text=${word:1}
      if [[ -n $in_function && $text =~ $all_args ]]; then
        reaches_args=$mode
        return 0
      fi
      if [[ ! -v 'stands_for[$text]' ]]; then
        scan_faults+=("$line runs a command named by a variable, $text; a line '# runs $text: …' in the script must say what it stands for (own, for the project's own programs)")
        return 0
      fi
      [[ ${stands_for[$text]} != own ]] || return 0
      read -r -a instead <<<"${stands_for[$text]}"
      set -- "${instead[@]/#/L}" "${@:2}"
      continue
    fi
    name=${word#L}
    if [[ $name == */* ]]; then
      # A relative path is the project's own: the scripts run from its folder.
      [[ $name != /* ]] || runs+=("$name")
      return 0
    fi
    if [[ $mode == shell && -v 'functions[$name]' ]]; then
      [[ -v 'runner_skip[$name]' ]] && (($# > ${runner_skip[$name]} + 1)) || return 0
      shift $((runner_skip[$name] + 1))
      mode=${runner_mode[$name]}
      continue
    fi
    case $name in
      bash | sh | dash)
        # Options first; with c among them, the first word after them is code.
        runs+=("$name")
        shift
        shell_code=0
        while (($#)) && [[ $1 == L[-+]?* && $1 != L-- ]]; do
          option=${1#L}
          shift
          [[ $option == --* || $option != *c* ]] || shell_code=1
          if [[ $option == [-+][oO] ]] && (($#)); then shift; fi
        done
        if [[ ${1:-} == L-- ]]; then shift; fi
        if ((shell_code && $#)); then scan_code "$1" "$line" "" builtin; fi
        return 0
        ;;
      eval | trap)
        if [[ $mode != program ]]; then
          shift
          if [[ ${1:-} == L-- ]]; then shift; fi
          if [[ $name == eval ]]; then
            # eval runs its words joined by blanks.
            text=
            for word in "$@"; do text+="${text:+ }$(code_of "$word")"; done
            (($# == 0)) || scan_code "L$text" "$line" "$in_function" shell
          elif (($# >= 2)) && [[ $1 != L- && $1 != L-[lp] ]]; then
            # trap CODE SIGNAL...; with one word, or -, it resets the signals.
            scan_code "$1" "$line" "$in_function" shell
          fi
          return 0
        fi
        ;;
      find)
        # Each -exec, -execdir, -ok or -okdir runs the words up to ; or + as a
        # program; the rest are find's own.
        runs+=(find)
        shift
        while (($#)); do
          option=$1
          shift
          [[ $option == L-exec || $option == L-execdir || $option == L-ok || $option == L-okdir ]] || continue
          command_words=()
          while (($#)) && [[ $1 != 'L;' && $1 != L+ ]]; do
            command_words+=("$1")
            shift
          done
          ((${#command_words[@]} == 0)) || resolve program "$line" "$in_function" "${command_words[@]}"
        done
        return 0
        ;;
    esac
    wrapper=
    case $name in
      exec | command) [[ $mode == program ]] || wrapper=$name ;;
      *) [[ ! -v 'wrapper_values[$name]' ]] || wrapper=$name ;;
    esac
    if [[ -n $wrapper ]]; then
      [[ -v 'shell_word[$name]' || $name == sudo ]] || runs+=("$name")
      shift
      while (($#)) && [[ $1 == L-* ]]; do
        option=${1#L}
        shift
        [[ $option != -- ]] || break
        [[ $name != command || ($option != -v && $option != -V) ]] || return 0
        if [[ " ${wrapper_values[$name]//$'\n'/ } " == *" $option "* ]] && (($#)); then shift; fi
      done
      if [[ $name == env || $name == sudo ]]; then
        while (($#)) && [[ $1 =~ ^L[A-Za-z_][A-Za-z0-9_]*= ]]; do shift; done
      fi
      if [[ $name == timeout ]] && (($#)); then shift; fi
      if [[ $name == command ]]; then mode=builtin; else mode=program; fi
      continue
    fi
    [[ $mode == program || ! -v 'shell_word[$name]' ]] || return 0
    runs+=("$name")
    return 0
  done
}

# scan_commands SCRIPT: prints "line<TAB>program" for every program SCRIPT
# runs. Fails, with a FAIL line on stderr naming SCRIPT and the line, for what
# the scan cannot tell: a command named by a variable that no
# '# runs WORD: WHAT' line of the script explains, code that shfmt cannot
# parse, or a shfmt or jq that fails. WHAT is "own" for the project's own
# programs, or the words that WORD stands for, which are followed like the
# script's own ('# runs "${SUDO[@]}": sudo -n'); a comma ends it.
scan_commands() {
  local script=$1 source problem record runs_line word count changed i in_function
  local -a records fields found=()
  local -A shifts=()
  functions=() runner_skip=() runner_mode=() stands_for=() runs=() scan_faults=() reaches_args=
  if [[ ! -f $script || ! -r $script ]] || ! source=$(<"$script"); then
    echo "FAIL: $script cannot be read" >&2
    return 1
  fi
  if ! command_records "$source" records problem; then
    echo "FAIL: $script: $problem" >&2
    return 1
  fi
  while IFS= read -r runs_line; do
    runs_line=${runs_line#*# runs }
    word=${runs_line%%: *}
    stands_for[$word]=${runs_line#*: }
    stands_for[$word]=${stands_for[$word]%%,*}
  done < <(grep -E '^[[:space:]]*# runs "?\$[^ ]*: ' "$script" || true)

  # Which functions run their arguments: "$@" as a command, through wrappers or
  # other such functions, after the shifts before it. Until nothing changes,
  # for a function that runs another one.
  for ((count = 0; count <= ${#functions[@]}; count++)); do
    changed=0
    shifts=()
    for record in "${records[@]}"; do
      split_record "$record" fields
      in_function=${fields[0]}
      [[ -n $in_function && ! -v 'runner_skip[$in_function]' ]] || continue
      if [[ ${fields[2]} == Lshift ]]; then
        word=${fields[3]:-L1}
        [[ ${word#L} =~ ^[0-9]+$ ]] && word=${word#L} || word=1
        shifts[$in_function]=$((${shifts[$in_function]:-0} + word))
        continue
      fi
      reaches_args=
      resolve shell "${fields[1]}" "$in_function" "${fields[@]:2}"
      if [[ -n $reaches_args ]]; then
        runner_skip[$in_function]=${shifts[$in_function]:-0}
        runner_mode[$in_function]=$reaches_args
        changed=1
      fi
    done
    ((changed)) || break
  done

  runs=() scan_faults=()
  for record in "${records[@]}"; do
    split_record "$record" fields
    i=${#runs[@]}
    resolve shell "${fields[1]}" "${fields[0]}" "${fields[@]:2}"
    for ((; i < ${#runs[@]}; i++)); do found+=("${fields[1]}"$'\t'"${runs[i]}"); done
  done
  ((${#found[@]} == 0)) || printf '%s\n' "${found[@]}" | sort -n -s -k1,1
  for problem in "${scan_faults[@]}"; do
    echo "FAIL: $script:${problem%% *} ${problem#* }" >&2
  done
  ((${#scan_faults[@]} == 0))
}

if [[ ${1:-} == --scan ]]; then
  status=0
  scan_commands "${2:?--scan needs a script}" || status=$?
  exit "$status"
fi
build=$(cd "${1:?usage: packages_test.sh <build folder> [--without PACKAGE]... [--also-scan SCRIPT]...}" && pwd)
shift
project=$(cd "$(dirname "$0")/../.." && pwd)
without=()
also_scan=()
while (($#)); do
  case $1 in
    --without) without+=("${2:?--without needs a package}"); shift 2 ;;
    --also-scan) also_scan+=("${2:?--also-scan needs a script}"); shift 2 ;;
    *) echo "packages_test: unknown argument $1" >&2; exit 2 ;;
  esac
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- What setup installs, and what that brings ----------------------------------
# runs "$project/scripts/setup.sh": own
"$project/scripts/setup.sh" --list >"$work/list"
for p in "${without[@]}"; do
  grep -qx -- "$p" "$work/list" || { echo "packages_test: $p is not in scripts/packages.txt" >&2; exit 2; }
  grep -vx -- "$p" "$work/list" >"$work/list.new" || true
  mv "$work/list.new" "$work/list"
done
mapfile -t listed <"$work/list"
((${#listed[@]} > 0)) || { echo "FAIL: scripts/setup.sh --list names no packages" >&2; exit 1; }

# The base every Debian 12 system has (debootstrap's minimal root).
dpkg-query -W -f='${db:Status-Abbrev}\t${Package}\t${Essential}\t${Priority}\n' |
  awk -F'\t' '$1 ~ /^ii/ && ($3 == "yes" || $4 == "required") { print $2 }' >"$work/base"

# Every package reached from the list and the base through Depends and
# PreDepends alone; for alternatives and virtual packages, each candidate.
# Where apt knows none of them, it says so on stderr and fails; the check below
# finds the listed packages missing then.
closure() {
  { apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances "${listed[@]}" $(cat "$work/base") 2>"$work/apt-cache.err" || true; } |
    awk '/^[^ ]/ { name = $1; gsub(/[<>]/, "", name); sub(/:.*/, "", name); print name }' | sort -u
}
missing_from_apt() { sort -u "$work/list" | comm -23 - "$work/closure"; }
closure >"$work/closure"
if [[ -n $(missing_from_apt) ]]; then
  echo "note: apt-cache knows nothing of $(missing_from_apt | tr '\n' ' ')- updating apt's package lists" >&2
  sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo -n)
  # runs "${sudo[@]}": sudo -n, or nothing as root
  if ! "${sudo[@]}" apt-get update -q </dev/null >"$work/update.log" 2>&1; then
    cat "$work/update.log" >&2
    echo "FAIL: apt's package lists are missing and 'apt-get update' failed (needs root or password-less" \
      "sudo); without them the Depends of the listed packages cannot be checked" >&2
    exit 1
  fi
  closure >"$work/closure"
  if [[ -n $(missing_from_apt) ]]; then
    cat "$work/apt-cache.err" >&2
    echo "FAIL: apt-cache knows nothing of $(missing_from_apt | tr '\n' ' ')even after 'apt-get update'" >&2
    exit 1
  fi
fi

# --- What the build and the scripts use: path <TAB> who needs it ----------------
used=$work/used
: >"$used"
outside_project() {
  [[ $1 == /* && -e $1 && $1 != "$project" && $1 != "$project"/* && $1 != "$build" && $1 != "$build"/* ]]
}

cache=$build/CMakeCache.txt
[[ -f $cache ]] || { echo "FAIL: $cache is missing: configure the build first" >&2; exit 1; }
packages_found=0
while IFS= read -r line; do
  name=${line%%:*}
  value=${line#*=}
  if [[ $name == *_MODULE_NAME && -n $value ]]; then
    # A pkg-config module CMake asked for (<prefix>_MODULE_NAME holds its name).
    pc=$(pkg-config --path "$value" 2>/dev/null || true)
    [[ -z $pc ]] || printf '%s\tpkg-config module %s, CMakeCache.txt %s\n' "$pc" "$value" "$name" >>"$used"
    continue
  fi
  outside_project "$value" || continue
  if [[ $name == *_DIR ]]; then
    package=${name%_DIR}
    config=
    for candidate in "$value/${package}Config.cmake" "$value/${package,,}-config.cmake"; do
      [[ -f $candidate ]] && config=$candidate && break
    done
    printf '%s\tCMake package %s, CMakeCache.txt %s\n' "${config:-$value}" "$package" "$name" >>"$used"
    packages_found=$((packages_found + 1))
  elif [[ $name =~ ^(CMAKE_[A-Z]+_COMPILER|CMAKE_MAKE_PROGRAM|PKG_CONFIG_EXECUTABLE)$ ]]; then
    printf '%s\tCMakeCache.txt %s\n' "$value" "$name" >>"$used"
  fi
done < <(grep -E '^[A-Za-z0-9_]+:(PATH|FILEPATH|INTERNAL)=' "$cache")
((packages_found > 0)) || { echo "FAIL: $cache names no CMake package folder (*_DIR)" >&2; exit 1; }

imported=$build/imported_include_folders.txt
[[ -s $imported ]] || { echo "FAIL: $imported is missing or empty" >&2; exit 1; }
while IFS=$'\t' read -r target folder; do
  if outside_project "$folder"; then printf '%s\tinclude folder of imported target %s\n' "$folder" "$target" >>"$used"; fi
done <"$imported"

# What the build runs, reads and links: every absolute path in its commands
# (compilers, Qt's tools, include folders, libraries) and every header its
# objects included.
[[ -f $build/build.ninja ]] || { echo "FAIL: $build is not a Ninja build (scripts/build.sh makes one)" >&2; exit 1; }
ninja -C "$build" -t commands | grep -oE "/[^ :;,\"'=]+" | sort -u | while IFS= read -r path; do
  if outside_project "$path"; then printf '%s\tin the build commands\n' "$path"; fi
done >>"$used"
ninja -C "$build" -t deps | awk '/^    \// { print $1 }' | sort -u | while IFS= read -r header; do
  if outside_project "$header"; then printf '%s\theader the build includes\n' "$header"; fi
done >>"$used"

# Programs the scripts run, each where this machine has it. One that is not
# here is missing from the list: setup installed everything listed.
scripts=("$project"/scripts/*.sh "$project/.ci/run")
mapfile -t -O "${#scripts[@]}" scripts < <(find "$project/tests" -name '*.sh' | sort)
scripts+=("${also_scan[@]}")
unscanned=()
for script in "${scripts[@]}"; do
  # Whatever it found is judged below, even when it could not tell everything.
  scan_commands "$script" >"$work/runs" || unscanned+=("${script#"$project"/}")
  while IFS=$'\t' read -r line name; do
    who="command $name run by ${script#"$project"/}:$line"
    if [[ $name == /* ]]; then path=$name; else path=$(type -P "$name") || path=; fi
    if [[ -e $path ]]; then printf '%s\t%s\n' "$path" "$who" >>"$used"; else echo "$who" >>"$work/absent"; fi
  done <"$work/runs"
done
# The fuzz build's compiler and run times (cmake, ctest and ninja have run by
# now, and their packages are among those checked above).
if ! command -v clang++ >/dev/null; then
  echo "clang++ (scripts/fuzz.sh)" >>"$work/absent"
else
  arch=$(uname -m)
  for runtime in fuzzer asan ubsan_standalone; do
    file=$(clang++ -print-file-name="libclang_rt.$runtime-$arch.a")
    if [[ $file == /* ]]; then
      printf '%s\tclang run time %s (scripts/fuzz.sh)\n' "$file" "$runtime" >>"$used"
    else
      echo "clang's $runtime run time" >>"$work/absent"
    fi
  done
fi

# --- Which package owns each: the path as named, else where it leads -----------
# dpkg lists files as packed (/bin/bash); merged /usr shows them under /usr too.
owners() {
  # stdin: paths; stdout: path <TAB> package, one line a package
  { xargs -r -d '\n' dpkg-query -S 2>/dev/null || true; } | awk '
    /^diversion by / { next }
    { i = index($0, ": "); if (!i) next
      path = substr($0, i + 2); n = split(substr($0, 1, i - 1), pkgs, ", ")
      for (k = 1; k <= n; ++k) { sub(/:.*/, "", pkgs[k]); print path "\t" pkgs[k] } }'
}
cut -f1 "$used" | sort -u >"$work/paths"
owners <"$work/paths" >"$work/owners"
cut -f1 "$work/owners" | sort -u | comm -23 "$work/paths" - >"$work/unowned"
# A program no package owns, in /usr/local/bin say, is a local install of one
# that a package may have under the same name where packages put programs.
awk -F'\t' '$2 ~ /^command / { print $1 }' "$used" | sort -u >"$work/programs"
while IFS= read -r path; do
  aliases=("$(readlink -f "$path")")
  if [[ $path == /usr/* ]]; then aliases+=("${path#/usr}"); else aliases+=("/usr$path"); fi
  if grep -qxF -- "$path" "$work/programs"; then
    for folder in /usr/bin /bin /usr/sbin /sbin; do
      if [[ -e $folder/${path##*/} ]]; then aliases+=("$folder/${path##*/}" "$(readlink -f "$folder/${path##*/}")"); fi
    done
  fi
  for alias in "${aliases[@]}"; do
    [[ $alias == "$path" ]] || printf '%s\t%s\n' "$path" "$alias"
  done
done <"$work/unowned" | sort -u >"$work/aliases"
cut -f2 "$work/aliases" | sort -u | owners | sort -t$'\t' -k1,1 >"$work/alias-owners"
sort -t$'\t' -k2,2 "$work/aliases" | join -t$'\t' -1 2 -2 1 -o 1.1,2.2 - "$work/alias-owners" >>"$work/owners"

# --- Verdict ------------------------------------------------------------------------
failures=0
if ((${#unscanned[@]} > 0)); then
  echo "FAIL: the scan cannot tell everything that these scripts run (see above): ${unscanned[*]}" >&2
  failures=$((failures + 1))
fi
if [[ -s $work/absent ]]; then
  while IFS= read -r what; do echo "FAIL: $what is not on this machine" >&2; done <"$work/absent"
  failures=$((failures + 1))
fi
sort -u "$work/closure" "$work/base" >"$work/available"
# Paths with no owner at all (programs apart: local installs), and paths none
# of whose owners is available.
awk -F'\t' -v avail="$work/available" -v owners="$work/owners" '
  BEGIN { while ((getline p < avail) > 0) ok[p] = 1
          while ((getline l < owners) > 0) { split(l, f, "\t"); own[f[1]] = own[f[1]] " " f[2]; if (f[2] in ok) good[f[1]] = 1 } }
  { if ($1 in good) next
    if (!($1 in own)) { print ($2 ~ /^command / ? "~" : "-") "\t" $1 "\t" $2; next }
    n = split(own[$1], pkgs, " "); for (k = 1; k <= n; ++k) print pkgs[k] "\t" $1 "\t" $2 }
' "$used" | sort -u >"$work/bad"
if [[ -s $work/bad ]]; then
  failures=$((failures + 1))
  awk -F'\t' '
    $1 != last { last = $1; shown = 0
      if ($1 == "-") print "FAIL: not from any Debian package:"
      else if ($1 == "~") print "FAIL: local installs, not from any Debian package, and no package on this machine has a" \
        " program of the same name in /usr/bin, /bin, /usr/sbin or /sbin: the Debian package of each is missing" \
        " from scripts/packages.txt; needed for:"
      else print "FAIL: package " $1 " is needed but is neither in scripts/packages.txt nor a Depends of what it names; needed for:" }
    ++shown <= 5 { print "    " $2 "  (" $3 ")" }
    shown == 6 { print "    ..." }' "$work/bad" >&2
fi

checked=$(cut -f1 "$used" | sort -u | wc -l)
if ((failures > 0)); then
  echo "packages_test: $checked paths checked against ${#listed[@]} listed packages; see above" >&2
  exit 1
fi
echo "packages_test: all $checked paths the build and scripts use come from the ${#listed[@]} listed packages," \
  "their Depends ($(wc -l <"$work/closure") packages in all) or the base system"
