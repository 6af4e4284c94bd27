# Step runner for run.sh and test.sh, sourced by them: each step prints one line; the output of
# its commands (compilers, installers, tests) goes to one log file, whose path is printed, with
# the end of the log, when a step fails.
#
#   steps_begin NAME        the log is build/logs/NAME.log (started afresh)
#   step "title" cmd...     runs cmd with its output in the log
#   step_tests "title" cmd... like step, for a ctest run: on failure the failing tests' output
#                           and the summary are printed (the passing tests' lines are left out)

steps_begin() {
  mkdir -p build/logs
  VELK_LOG="$PWD/build/logs/$1.log"
  : >"$VELK_LOG"
}

_step_failed() {
  local title=$1 shown=$2
  echo "FAILED: $title"
  echo "----- from $VELK_LOG -----"
  echo "$shown"
  echo "----- full output: $VELK_LOG -----"
  exit 1
}

step() {
  local title=$1
  shift
  echo "$title"
  echo "===== $title: $*" >>"$VELK_LOG"
  local start
  start=$(wc -l <"$VELK_LOG")
  if ! "$@" >>"$VELK_LOG" 2>&1; then
    _step_failed "$title" "$(tail -n +"$((start + 1))" "$VELK_LOG" | tail -n 40)"
  fi
}

step_tests() {
  local title=$1
  shift
  echo "$title"
  echo "===== $title: $*" >>"$VELK_LOG"
  local start
  start=$(wc -l <"$VELK_LOG")
  if ! "$@" >>"$VELK_LOG" 2>&1; then
    _step_failed "$title" "$(tail -n +"$((start + 1))" "$VELK_LOG" |
      grep -Ev '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed +[0-9.]+ sec$|^ *Start +[0-9]+: ')"
  fi
}
