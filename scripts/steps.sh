# Step runner for run.sh and test.sh, sourced by them: each step prints one line; the output of
# its commands (compilers, installers, tests) goes to one log file, whose path is printed, with
# the end of the step's output, when a step fails.
#
#   steps_begin NAME        the log is build/logs/NAME.log (started afresh)
#   step "title" cmd...     runs cmd with its output in the log; on failure its last 40 lines
#   step_tests "title" cmd... like step, for a ctest run: on failure the failing tests' output
#                           and the summary (the lines of passing tests are left out)

steps_begin() {
  mkdir -p build/logs
  VELK_LOG="$PWD/build/logs/$1.log"
  : >"$VELK_LOG"
}

_last_lines() { tail -n 40; }
_without_passing_tests() {
  grep -Ev '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed +[0-9.]+ sec$|^ *Start +[0-9]+: ' || true
}

# _run_step FILTER TITLE CMD...: FILTER picks what of the step's output a failure shows.
_run_step() {
  local filter=$1 title=$2
  shift 2
  echo "$title"
  echo "===== $title: $*" >>"$VELK_LOG"
  local start
  start=$(wc -l <"$VELK_LOG")
  if ! "$@" >>"$VELK_LOG" 2>&1; then
    echo "FAILED: $title"
    echo "----- from $VELK_LOG -----"
    tail -n +"$((start + 1))" "$VELK_LOG" | "$filter"
    echo "----- full output: $VELK_LOG -----"
    exit 1
  fi
}

step() { _run_step _last_lines "$@"; }
step_tests() { _run_step _without_passing_tests "$@"; }
