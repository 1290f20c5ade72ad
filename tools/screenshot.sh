#!/usr/bin/env bash
# Takes the README's picture of the main screen: the game, freshly built, on a private X server
# (and with a private sound server when the tests' one is there, so it starts as it does for a player).
#
# usage: tools/screenshot.sh [OUTPUT]      default docs/main-screen.png
#        MOGURA_PROGRAM=path/to/onsei-mogura  takes another build; MOGURA_SETTLE=seconds to wait
set -euo pipefail
root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
output=$(realpath -m "${1:-$root_dir/docs/main-screen.png}")
program=${MOGURA_PROGRAM:-}
if [ -z "$program" ]; then
  "$root_dir/tools/setup.sh" run >/dev/null
  program=$(cat "$root_dir/build/program-path")
fi

shoot=(/usr/bin/python3 - "$root_dir/tests/e2e" "$program" "$output" "${MOGURA_SETTLE:-2}")
pulse=$root_dir/tests/tools/pulse_null_sink.sh
if [ -x "$pulse" ]; then shoot=("$pulse" run -- "${shoot[@]}"); fi

"${shoot[@]}" <<'PYTHON'
import os, sys, time
harness_dir, program, output, settle = sys.argv[1:5]
sys.path.insert(0, harness_dir)
from xsession import XSession

with XSession() as x:
    game = x.launch([program])
    window = x.wait_for_window("音声もぐらたたきゲーム", pid=game.pid, process=game)
    time.sleep(float(settle))  # the main screen finishes coming up
    os.makedirs(os.path.dirname(output), exist_ok=True)
    x.screenshot(output, window)
    print(f"screenshot: {output}")
PYTHON
