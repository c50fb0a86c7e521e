# Shared helpers of the end-to-end scenarios: a fresh scratch folder, Wine
# runs of the real programs and the trace viewer around them.
set -u
E2E_BIN=${E2E_BIN:?}            # build/win32/bin
E2E_SRC=${E2E_SRC:?}            # source tree
STUBPACK=${STUBPACK:?}          # the native builder of the scenarios' packages
WINE_RUN="$E2E_SRC/scripts/wine-run.sh"

mkdir -p "${STUB_TEST_TMP:-/tmp}"
scratch=$(mktemp -d "${STUB_TEST_TMP:-/tmp}/e2e.XXXXXX") || { echo "FAIL: no scratch folder"; exit 1; }
trap 'wine_quiet "$E2E_BIN/tracev.exe" /quit; rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*"; exit 1; }
wine_quiet() { "$WINE_RUN" "$@" 2>/dev/null; }

# Starts the trace viewer writing to $scratch/trace.txt and waits until it
# listens. A loaded machine can take many seconds to start a Wine program;
# a viewer that died is reported at once.
start_tracev() {
  rm -f "$scratch/trace.txt"
  "$WINE_RUN" "$E2E_BIN/tracev.exe" "$scratch/trace.txt" >/dev/null 2>&1 &
  local pid=$!
  for _ in $(seq 1 1200); do
    [ -f "$scratch/trace.txt" ] && return 0
    kill -0 "$pid" 2>/dev/null || fail "tracev ended before it listened"
    sleep 0.05
  done
  fail "tracev did not start within 60 s"
}

stop_tracev() { wine_quiet "$E2E_BIN/tracev.exe" /quit; }

# make_pkg OUT [--Key=value ...]: a setup from stub.exe with a fixed seed.
make_pkg() {
  local out=$1; shift
  "$STUBPACK" build --Stub="$E2E_BIN/stub.exe" --Output="$out" --Seed=1 "$@" >/dev/null ||
    fail "stubpack could not build $out"
}

wait_for() {  # wait_for SECONDS COMMAND...: until the command succeeds
  local limit=$(( $1 * 10 )); shift
  for _ in $(seq 1 "$limit"); do "$@" && return 0; sleep 0.1; done
  return 1
}
process_ended() { ! kill -0 "$1" 2>/dev/null; }

expect_grep() {  # expect_grep FILE REGEX WHAT
  grep -qE -- "$2" "$1" || { echo "--- $1:"; cat "$1"; fail "$3"; }
}

# bot UIBOT-ARGS...: uibot acts on a window as a person would; what it
# showed goes to $scratch/bot.out and uibot's status is returned.
bot() {
  "$WINE_RUN" "$E2E_BIN/uibot.exe" "$@" 2>/dev/null | tr -d '' > "$scratch/bot.out"
  return "${PIPESTATUS[0]}"
}
# answer CLASS UIBOT-ARGS...: the next window of CLASS, acted on and waited
# for until it is gone.
answer() { bot --class="$1" "${@:2}" --gone=10000 || fail "no window of class $1 for ${*:2}"; }
# refused_setup SETUP TEXT: the setup, run hidden, shows one error box
# holding TEXT (answered with OK; its text in $scratch/bot.out) and starts
# no engine.
refused_setup() {
  rm -f "$log"
  "$WINE_RUN" "$1" /hide 2>/dev/null & local pid=$!
  answer VMsgBox --click='&OK'
  wait $pid
  grep -qF -- "$2" "$scratch/bot.out" || { cat "$scratch/bot.out"; fail "$(basename "$1"): no box saying $2"; }
  [ ! -e "$log" ] || fail "$(basename "$1"): an engine ran"
}

# The Windows temporary folder, where the work folders SETUP_<n> go.
temp_unix="$WINEPREFIX/drive_c/users/$(whoami)/Temp"

# The DOS time word of a file's last write (local time), which names the
# work folder SETUP_<n> of a setup run from that file.
dos_time() { local h m s; read -r h m s < <(date -r "$1" '+%-H %-M %-S'); echo $(( (h << 11) | (m << 5) | (s / 2) )); }

# The Windows form of a scratch path (Wine's Z: drive).
winpath() { echo "Z:${1//\//\\}"; }

# The reference engine's log and script of a scenario: engine_ini KEY=VALUE...
# writes $scratch/engine/engine.ini, installing into $scratch/installed.
log="$scratch/engine.log"
engine_ini() {
  mkdir -p "$scratch/engine"
  { echo "[Engine]"
    echo "InstallDir=$(winpath "$scratch/installed")"
    echo "CommandLog=$(winpath "$log")"
    for kv in "$@"; do echo "$kv"; done
  } > "$scratch/engine/engine.ini"
}
# setup OUT [--Key=value...]: a setup of $scratch/app with the engine.
setup() {
  local out=$1; shift
  make_pkg "$out" --Engine="$E2E_BIN/Engine.exe" --Scripts="$scratch/engine/engine.ini" \
    --Files="$scratch/app" "$@"
}

# Authenticode signatures as real setups are shipped with, by a throw-away
# code-signing certificate: make_test_signer writes $scratch/cert.pem and
# key.pem; sign_setup FILE [DESCRIPTION] signs in place; signature_ok FILE
# checks the signature against that certificate.
make_test_signer() {
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Throw-away Test Signer" \
    -addext "extendedKeyUsage=codeSigning" -keyout "$scratch/key.pem" -out "$scratch/cert.pem" >/dev/null 2>&1 ||
    fail "openssl could not make the test certificate"
}
sign_setup() {
  osslsigncode sign -certs "$scratch/cert.pem" -key "$scratch/key.pem" -n "${2:-Test Setup}" \
    -in "$1" -out "$1.signed" >/dev/null || fail "osslsigncode could not sign $1"
  mv "$1.signed" "$1"
}
signature_ok() { osslsigncode verify -CAfile "$scratch/cert.pem" -in "$1" >/dev/null 2>&1; }
