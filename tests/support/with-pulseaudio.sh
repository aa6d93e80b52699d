#!/bin/sh
# Runs a command beside a PulseAudio daemon of its own whose one microphone is a pipe: what is
# written into $VOXTREL_TEST_MIC_FIFO (16 kHz mono signed 16-bit little-endian) is what it hears.
# No sound card is needed; the daemon is ended by its process id when the command is done.
#   with-pulseaudio.sh [--no-microphone] COMMAND [ARGUMENTS...]
# --no-microphone leaves the server without any input device.
set -eu

microphone=yes
if [ "${1:-}" = "--no-microphone" ]; then
    microphone=no
    shift
fi

scratch=$(mktemp -d)
daemon=""
finish() {
    if [ -n "$daemon" ]; then
        kill "$daemon" 2>/dev/null || true
        wait "$daemon" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap finish EXIT
trap 'exit 143' INT TERM

# The daemon and its clients meet in a runtime folder of their own; anonymous access spares the
# cookie, so the test may move HOME where it likes.
export XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$XDG_RUNTIME_DIR" "$scratch/home"
chmod 700 "$XDG_RUNTIME_DIR"
unset PULSE_SERVER PULSE_SINK PULSE_SOURCE
HOME="$scratch/home" pulseaudio --daemonize=no --exit-idle-time=-1 -n --use-pid-file=no \
    --load="module-native-protocol-unix auth-anonymous=1" \
    --load="module-null-sink sink_name=vsink" >"$scratch/daemon.log" 2>&1 &
daemon=$!

tries=0
until pactl info >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$daemon" 2>/dev/null; then
        echo "with-pulseaudio: the daemon did not start" >&2
        cat "$scratch/daemon.log" >&2
        exit 1
    fi
    sleep 0.1
done

if [ "$microphone" = yes ]; then
    export VOXTREL_TEST_MIC_FIFO="$XDG_RUNTIME_DIR/vmic.fifo"
    pactl load-module module-pipe-source source_name=vmic file="$VOXTREL_TEST_MIC_FIFO" \
        format=s16le rate=16000 channels=1 >/dev/null
    pactl set-default-source vmic
fi

status=0
"$@" || status=$?
exit "$status"
