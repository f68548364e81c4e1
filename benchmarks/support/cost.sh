# What the cost benchmarks share: what a program costs the machine, from /proc, over turns that even
# out a machine whose load drifts. Source it, set `turn` (seconds a turn) and `cost_results` (a file
# of the script's own), then:
#
#   cost_header COMMAND...       the machine, its load now, the date and the command
#   cost_measure NAME PID        adds "NAME nanoseconds switches" over one turn to $cost_results: the
#                                CPU time of all PID's threads (schedstat) and their context switches
#   cost_report SECONDS WIDTH BASE:LABEL NAME:LABEL...
#                                each one's share of a core and switches a second over SECONDS, the
#                                others also as multiples of BASE's

# CPU nanoseconds and context switches of all of PID's threads so far.
cost_usage() {
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ n += $1 } END { printf "%d ", n }'
  cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ { n += $2 } END { print n }'
}

cost_measure() {
  local t0 s0 t1 s1
  read -r t0 s0 < <(cost_usage "$2")
  sleep "$turn"
  read -r t1 s1 < <(cost_usage "$2")
  echo "$1 $((t1 - t0)) $((s1 - s0))" >>"$cost_results"
}

cost_header() {
  echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $(cut -d' ' -f1 /proc/loadavg)"
  echo "date: $(date -u '+%Y-%m-%d %H:%M UTC'); command: $*"
}

cost_report() {
  local seconds=$1 width=$2
  shift 2
  awk -v d="$seconds" -v w="$width" -v programs="$(IFS='|'; echo "$*")" '
    { cpu[$1] += $2; sw[$1] += $3 }
    END {
      n = split(programs, p, "|")
      for (i = 1; i <= n; i++) {
        split(p[i], kl, ":")
        k = kl[1]
        label = substr(p[i], length(k) + 2)
        if (i == 1) base = k
        printf "%-*s %6.3f %% of a core  %6.1f switches/s", w, label, 100 * cpu[k] / 1e9 / d, sw[k] / d
        if (k != base) printf "   %.2fx the CPU, %.2fx the switches", cpu[k] / cpu[base], sw[k] / sw[base]
        printf "\n"
      }
    }' "$cost_results"
}
