#!/bin/sh
# Runs a command inside a D-Bus session of its own whose Secret Service answers late: the bus
# starts gnome-keyring on first use, but the keyring only comes up once the file named by
# VOXTREL_TEST_SECRET_ANSWER exists. Until then every call to the store waits, as on a desktop
# whose keyring asks to be unlocked and nobody answers the prompt.
#   with-late-secret-service.sh COMMAND [ARGUMENTS...]
set -eu

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
trap 'exit 143' INT TERM

export HOME="$scratch/home"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$scratch/run"
export VOXTREL_TEST_SECRET_ANSWER="$scratch/answer"
unset DISPLAY DBUS_SESSION_BUS_ADDRESS
mkdir -p "$XDG_DATA_HOME/keyrings" "$XDG_RUNTIME_DIR" "$scratch/services"
chmod 700 "$XDG_RUNTIME_DIR"

cat > "$scratch/keyring.sh" <<SCRIPT
#!/bin/sh
echo \$\$ > "$scratch/keyring.pid"
while [ ! -e "$VOXTREL_TEST_SECRET_ANSWER" ]; do sleep 0.1; done
printf testpass | exec gnome-keyring-daemon --unlock --foreground --components=secrets
SCRIPT

cat > "$scratch/services/org.freedesktop.secrets.service" <<SERVICE
[D-BUS Service]
Name=org.freedesktop.secrets
Exec=/bin/sh $scratch/keyring.sh
SERVICE

cat > "$scratch/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$scratch/run</listen>
  <servicedir>$scratch/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <limit name="service_start_timeout">600000</limit>
  <limit name="reply_timeout">600000</limit>
</busconfig>
CONF

status=0
dbus-run-session --config-file="$scratch/bus.conf" -- "$@" || status=$?
# The keyring (or the script still waiting to start it) outlives the bus: end it.
[ -s "$scratch/keyring.pid" ] && kill "$(cat "$scratch/keyring.pid")" 2>/dev/null || true
exit "$status"
