#!/usr/bin/env bash
# Runs a QVLauncher service with nginx as the calling user, from one folder that holds its
# configuration, certificates, logs, pid file and temporary files.
#
#   qvservice.sh start SERVICE_DIR [--port N] [--file-rate BYTES] [--listing-rate BYTES]
#   qvservice.sh stop SERVICE_DIR
#
# SERVICE_DIR/www/ is served: publish into SERVICE_DIR/www/launcher/ and write the listing
# with `qvpublish SERVICE_DIR/www/launcher`. On first use this makes
#   SERVICE_DIR/tls/ca.pem      a CA that launchers trust (SSL_CERT_FILE) and the server
#                               certificate for 127.0.0.1 and localhost that it signs;
#   SERVICE_DIR/access-key      a new access key (mode 0600), unless one is there already.
# `start` returns once nginx listens; `stop` ends it by the process id in its pid file.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
template="$here/qvlauncher-nginx.conf.in"

usage() { sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
[ $# -ge 2 ] || usage
command=$1
dir=$2
shift 2
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

running_pid() {
  local pid
  [ -s "$dir/nginx.pid" ] || return 1
  pid=$(cat "$dir/nginx.pid")
  kill -0 "$pid" 2>/dev/null || return 1
  echo "$pid"
}

make_tls() {
  local tls=$dir/tls
  [ -s "$tls/server.pem" ] && [ -s "$tls/ca.pem" ] && return 0
  mkdir -p "$tls"
  chmod 700 "$tls"
  (
    cd "$tls"
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
      -keyout ca.key -out ca.pem -days 3650 -subj "/CN=QVLauncher demo service CA" \
      -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
      2>/dev/null
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
      -keyout server.key -out server.csr -subj "/CN=127.0.0.1" 2>/dev/null
    printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=digitalSignature" \
      "extendedKeyUsage=serverAuth" "subjectAltName=IP:127.0.0.1,DNS:localhost" > server.ext
    openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial \
      -out server.pem -days 825 -extfile server.ext 2>/dev/null
    rm -f server.csr server.ext ca.srl
    chmod 644 ca.pem server.pem
  )
}

make_access_key() {
  [ -s "$dir/access-key" ] && return 0
  # The launcher's form: groups of 8, 4, 4, 12, 4 and 4 lower-case hexadecimal digits.
  local hex
  hex=$(openssl rand -hex 18)
  (umask 077 && printf '%s-%s-%s-%s-%s-%s\n' "${hex:0:8}" "${hex:8:4}" "${hex:12:4}" \
    "${hex:16:12}" "${hex:28:4}" "${hex:32:4}" > "$dir/access-key")
}

start() {
  local port=8443 file_rate=0 listing_rate=0
  while [ $# -gt 0 ]; do
    case $1 in
      --port) port=$2; shift 2 ;;
      --file-rate) file_rate=$2; shift 2 ;;
      --listing-rate) listing_rate=$2; shift 2 ;;
      *) usage ;;
    esac
  done
  if pid=$(running_pid); then
    echo "qvservice: nginx already runs for $dir (pid $pid)" >&2
    exit 1
  fi
  command -v nginx >/dev/null || PATH=$PATH:/usr/sbin
  mkdir -p "$dir/www/launcher" "$dir/logs" "$dir/temp"
  make_tls
  make_access_key
  local key
  key=$(<"$dir/access-key")
  # The key goes into nginx's configuration: only the launcher's form may get there.
  if ! [[ $key =~ ^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}-[0-9a-f]{4}-[0-9a-f]{4}$ ]]; then
    echo "qvservice: $dir/access-key does not hold an access key of the launcher's form" >&2
    exit 1
  fi
  # Written with shell built-ins only: the key never appears on a command line.
  (umask 077 && printf 'if ($http_accesskey != "%s") { return 403; }\n' "$key" > "$dir/access-key.conf")

  local conf
  conf=$(<"$template")
  local user_line=""
  [ "$(id -u)" -eq 0 ] && user_line="user root;"
  conf=${conf//@USER_LINE@/$user_line}
  conf=${conf//@SERVICE_DIR@/$dir}
  conf=${conf//@WWW_ROOT@/$dir/www}
  conf=${conf//@LISTEN@/127.0.0.1:$port}
  conf=${conf//@CERT@/$dir/tls/server.pem}
  conf=${conf//@CERT_KEY@/$dir/tls/server.key}
  conf=${conf//@ACCESS_KEY_CHECK@/$dir/access-key.conf}
  conf=${conf//@FILE_RATE@/$file_rate}
  conf=${conf//@LISTING_RATE@/$listing_rate}
  printf '%s\n' "$conf" > "$dir/nginx.conf"

  # With "daemon on" nginx returns once it listens, leaving its pid in the pid file.
  nginx -p "$dir" -e "$dir/logs/error.log" -c "$dir/nginx.conf"
  for _ in $(seq 50); do
    running_pid >/dev/null && break
    sleep 0.1
  done
  pid=$(running_pid) || { echo "qvservice: nginx did not start; see $dir/logs/error.log" >&2; exit 1; }
  echo "qvservice: nginx runs as pid $pid on https://127.0.0.1:$port/ serving $dir/www"
}

stop() {
  local pid
  if ! pid=$(running_pid); then
    echo "qvservice: nginx does not run for $dir"
    return 0
  fi
  kill -QUIT "$pid"
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || { echo "qvservice: nginx (pid $pid) stopped"; return 0; }
    sleep 0.05
  done
  kill -TERM "$pid" 2>/dev/null || true
  echo "qvservice: nginx (pid $pid) stopped"
}

case $command in
  start) start "$@" ;;
  stop) stop ;;
  *) usage ;;
esac
