#!/usr/bin/env bash
# Fails when the build or the scripts use something that is on this machine
# only by accident: a file or command whose Debian package is neither named in
# scripts/packages.txt (what scripts/setup.sh installs) nor pulled in by those
# packages' Depends (setup installs without Recommends, so these don't count),
# nor part of every Debian system (Essential or Priority: required).
#
#   packages_test.sh <build folder> [--without PACKAGE]...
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
#     machine fails), and clang's libFuzzer and sanitizer run times. A program
#     no package owns, in /usr/local/bin say, is judged by the package that has
#     one of its name in /usr/bin, /bin, /usr/sbin or /sbin; with none, it is a
#     local install and fails.
# --without drops a package from the list first, to show what would break
# without it. Needs apt's package lists; it updates them when they are missing
# (as root or with password-less sudo) or fails saying so.
set -euo pipefail
export LC_ALL=C

# --- The commands a script runs ----------------------------------------------------
# shfmt parses the script and prints its syntax tree; jq lists every simple
# command in it, wherever it stands (pipelines, lists, $(…), <(…), conditions,
# loops, function bodies): the function it is in (empty at the top), its line,
# and its words, each as L and its text when that is the same at every run, or
# as D and the byte span of its source when it is not ("$x", $(…), "${a[@]}").
# A here-document, a quoted string or an awk program is one word's text, so what
# stands in it is never a command. Functions come as F and their name.
read -r -d '' simple_commands <<'JQ' || true
def literal:
  if .Type == "Lit" then .Value | gsub("\\\\(?<c>.)"; .c)
  elif .Type == "SglQuoted" and (.Dollar | not) then .Value
  elif .Type == "DblQuoted" then
    [(.Parts // [])[] | if .Type == "Lit" then .Value | gsub("\\\\(?<c>[$`\"\\\\])"; .c) else error("varies") end]
    | join("")
  else error("varies") end;
def word: . as $word | try ("L" + ([.Parts[] | literal] | join("") | gsub("\n"; " ")))
  catch "D\($word.Pos.Offset) \($word.End.Offset)";
def commands($function):
  if type == "array" then .[] | commands($function)
  elif type != "object" then empty
  elif .Type == "FuncDecl" then .Name.Value as $name | "F\u001f\($name)", (.Body | commands($name))
  elif .Type == "CallExpr" and (.Args | length) > 0 then
    (["C", $function, .Args[0].Pos.Line] + [.Args[] | word] | map(tostring) | join("\u001f")),
    (.[] | commands($function))
  else .[] | commands($function) end;
commands("")
JQ

# Builtins and keywords are the shell's own. Wrappers run the command that
# follows their options (timeout's after a duration too); for each, the options
# that take the next word as their value. exec and command are builtins, the
# others programs. sudo is followed but not judged itself: it is how a user who
# is not root gets there, which no package list can give.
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

# resolve MODE WORD...: what the simple command WORD... runs, through wrappers
# and the script's own functions that run their arguments. Each program goes to
# $runs; a command that is the function's own arguments ("$@") sets
# $reaches_args to the mode there; a command named by a variable goes by the
# script's '# runs WORD: …' line, or to $unexplained without one. MODE is shell
# (functions, builtins and keywords first), builtin (after command: no
# functions) or program (after exec or a wrapper program: the name is a program).
resolve() {
  local mode=$1 word text name option start end wrapper all_args='^"?\$\{?@\}?"?$'
  shift
  while (($#)); do
    word=$1
    if [[ $word == D* ]]; then
      read -r start end <<<"${word#D}"
      text=${script_text:start:end-start}
      if [[ -n $in_function && $text =~ $all_args ]]; then
        reaches_args=$mode
        return 0
      fi
      if [[ ! -v 'stands_for[$text]' ]]; then
        unexplained+=("$line $text")
        return 0
      fi
      [[ ${stands_for[$text]} != own ]] || return 0
      local -a instead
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
# runs; fails naming each command it runs by a variable that no
# '# runs WORD: WHAT' line of the script explains. WHAT is "own" for the
# project's own programs, or the words that WORD stands for, which are
# followed like the script's own ('# runs "${SUDO[@]}": sudo -n'); a comma
# ends it.
scan_commands() {
  local script=$1 script_text tree listing record line in_function i w count
  local -a fields words records=() runs=() unexplained=()
  local -A functions=() runner_skip=() runner_mode=() stands_for=() shifts=()
  local reaches_args
  script_text=$(<"$script")
  tree=$(shfmt -ln bash --to-json <"$script") || { echo "FAIL: shfmt cannot parse $script" >&2; return 1; }
  listing=$(jq -r "$simple_commands" <<<"$tree") || { echo "FAIL: jq cannot list the commands of $script" >&2; return 1; }
  while IFS= read -r record; do
    IFS=$'\x1f' read -r -a fields <<<"$record"
    if [[ ${fields[0]} == F ]]; then functions[${fields[1]}]=1; else records+=("$record"); fi
  done <<<"$listing"
  while IFS= read -r line; do
    line=${line#*# runs }
    stands_for[${line%%: *}]=${line#*: }
    stands_for[${line%%: *}]=${stands_for[${line%%: *}]%%,*}
  done < <(grep -E '^[[:space:]]*# runs "?\$[^ ]*: ' "$script" || true)

  # Which functions run their arguments: "$@" as a command, through wrappers or
  # other such functions, after the shifts before it. Until nothing changes,
  # for a function that runs another one.
  for ((count = 0; count <= ${#functions[@]}; count++)); do
    local changed=0
    shifts=()
    for record in "${records[@]}"; do
      IFS=$'\x1f' read -r -a fields <<<"$record"
      in_function=${fields[1]}
      [[ -n $in_function && ! -v 'runner_skip[$in_function]' ]] || continue
      words=("${fields[@]:3}")
      if [[ ${words[0]} == Lshift ]]; then
        w=${words[1]:-L1}
        [[ ${w#L} =~ ^[0-9]+$ ]] && w=${w#L} || w=1
        shifts[$in_function]=$((${shifts[$in_function]:-0} + w))
        continue
      fi
      line=${fields[2]} reaches_args=
      resolve shell "${words[@]}"
      if [[ -n $reaches_args ]]; then
        runner_skip[$in_function]=${shifts[$in_function]:-0}
        runner_mode[$in_function]=$reaches_args
        changed=1
      fi
    done
    ((changed)) || break
  done

  runs=() unexplained=()
  local -a found=()
  for record in "${records[@]}"; do
    IFS=$'\x1f' read -r -a fields <<<"$record"
    in_function=${fields[1]} line=${fields[2]}
    i=${#runs[@]}
    resolve shell "${fields[@]:3}"
    for ((; i < ${#runs[@]}; i++)); do found+=("$line"$'\t'"${runs[i]}"); done
  done
  ((${#found[@]} == 0)) || printf '%s\n' "${found[@]}" | sort -n -s -k1,1
  for w in "${unexplained[@]}"; do
    echo "FAIL: $script:${w%% *} runs a command named by a variable, ${w#* }; a line '# runs ${w#* }: …' in" \
      "the script must say what it stands for (own, for the project's own programs)" >&2
  done
  ((${#unexplained[@]} == 0))
}

if [[ ${1:-} == --scan ]]; then
  scan_commands "${2:?--scan needs a script}"
  exit
fi
build=$(cd "${1:?usage: packages_test.sh <build folder> [--without PACKAGE]...}" && pwd)
shift
project=$(cd "$(dirname "$0")/../.." && pwd)
without=()
while (($#)); do
  case $1 in
    --without) without+=("${2:?--without needs a package}"); shift 2 ;;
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
unexplained_runs=0
for script in "${scripts[@]}"; do
  scan_commands "$script" >"$work/runs" || unexplained_runs=1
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
