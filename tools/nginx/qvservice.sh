#!/usr/bin/env bash
# Runs a QVLauncher service with nginx as the calling user, from one folder that holds its
# configuration, certificates, logs, pid file and temporary files.
#
#   qvservice.sh start SERVICE_DIR [--port N] [--file-rate BYTES] [--listing-rate BYTES]
#   qvservice.sh start-edge EDGE_DIR --origin https://HOST:PORT --origin-ca FILE
#                [--origin-name NAME] [--access-key-file FILE] [--port N]
#   qvservice.sh stop SERVICE_DIR|EDGE_DIR        (stop-edge EDGE_DIR is the same)
#
# `start` runs the origin: SERVICE_DIR/www/ is served, and only qvpublish writes there: keep the
# builds in a folder of your own and publish them with `qvpublish --to SERVICE_DIR/www FOLDER`.
# On first use this makes
#   SERVICE_DIR/tls/ca.pem      a CA that launchers trust (SSL_CERT_FILE) and the server
#                               certificate for 127.0.0.1 and localhost that it signs;
#   SERVICE_DIR/access-key      a new access key (mode 0600), unless one is there already.
# `start-edge` runs a cache in front of an origin (qvlauncher-edge-nginx.conf.in), with a CA
# and certificate of its own made the same way in EDGE_DIR/tls/. It verifies the origin's
# certificate against --origin-ca for --origin-name (default: the origin's host; a DNS name,
# e.g. localhost for an origin on 127.0.0.1). The edge checks the origin's access key: it
# copies --access-key-file to EDGE_DIR/access-key, or uses the one already there.
# Both return once nginx listens; `stop` ends it by the process id in its pid file.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

usage() { sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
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

# Checks the access key's form and writes nginx's check of it. The key goes into nginx's
# configuration: only the launcher's form may get there.
write_access_key_check() {
  local key
  key=$(<"$dir/access-key")
  if ! [[ $key =~ ^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}-[0-9a-f]{4}-[0-9a-f]{4}$ ]]; then
    echo "qvservice: $dir/access-key does not hold an access key of the launcher's form" >&2
    exit 1
  fi
  # Written with shell built-ins only: the key never appears on a command line.
  (umask 077 && printf 'if ($http_accesskey != "%s") { return 403; }\n' "$key" > "$dir/access-key.conf")
}

refuse_if_running() {
  local pid
  if pid=$(running_pid); then
    echo "qvservice: nginx already runs for $dir (pid $pid)" >&2
    exit 1
  fi
}

# Fills in the names every template shares, then those given as NAME=VALUE, and runs nginx;
# WHAT tells what it does, in the line that says it runs.
run_nginx() {  # run_nginx TEMPLATE PORT WHAT [NAME=VALUE...]
  local template=$1 port=$2 what=$3
  shift 3
  local conf
  conf=$(<"$template")
  local user_line=""
  [ "$(id -u)" -eq 0 ] && user_line="user root;"
  conf=${conf//@USER_LINE@/"$user_line"}
  conf=${conf//@SERVICE_DIR@/"$dir"}
  conf=${conf//@LISTEN@/"127.0.0.1:$port"}
  conf=${conf//@CERT@/"$dir/tls/server.pem"}
  conf=${conf//@CERT_KEY@/"$dir/tls/server.key"}
  conf=${conf//@ACCESS_KEY_CHECK@/"$dir/access-key.conf"}
  local pair
  for pair in "$@"; do
    conf=${conf//@${pair%%=*}@/"${pair#*=}"}
  done
  printf '%s\n' "$conf" > "$dir/nginx.conf"

  command -v nginx >/dev/null || PATH=$PATH:/usr/sbin
  # With "daemon on" nginx returns once it listens, leaving its pid in the pid file.
  nginx -p "$dir" -e "$dir/logs/error.log" -c "$dir/nginx.conf"
  local pid
  for _ in $(seq 50); do
    running_pid >/dev/null && break
    sleep 0.1
  done
  pid=$(running_pid) || { echo "qvservice: nginx did not start; see $dir/logs/error.log" >&2; exit 1; }
  echo "qvservice: nginx runs as pid $pid on https://127.0.0.1:$port/ $what"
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
  refuse_if_running
  mkdir -p "$dir/www/launcher" "$dir/logs" "$dir/temp"
  make_tls
  make_access_key
  write_access_key_check
  run_nginx "$here/qvlauncher-nginx.conf.in" "$port" "serving $dir/www" \
    "WWW_ROOT=$dir/www" "FILE_RATE=$file_rate" "LISTING_RATE=$listing_rate"
}

start_edge() {
  local port=9443 origin="" origin_ca="" origin_name="" key_file=""
  while [ $# -gt 0 ]; do
    case $1 in
      --port) port=$2; shift 2 ;;
      --origin) origin=$2; shift 2 ;;
      --origin-ca) origin_ca=$2; shift 2 ;;
      --origin-name) origin_name=$2; shift 2 ;;
      --access-key-file) key_file=$2; shift 2 ;;
      *) usage ;;
    esac
  done
  # These go into nginx's configuration as they stand: only plain forms are taken.
  if ! [[ $origin =~ ^https://([A-Za-z0-9.-]+|\[[0-9A-Fa-f:.]+\])(:[0-9]+)?$ ]]; then
    echo "qvservice: --origin takes https://HOST[:PORT], without a path" >&2
    exit 2
  fi
  [ -n "$origin_name" ] || origin_name=${BASH_REMATCH[1]}
  if ! [[ $origin_name =~ ^[A-Za-z0-9.-]+$ ]]; then
    echo "qvservice: --origin-name takes a host name" >&2
    exit 2
  fi
  if [ -z "$origin_ca" ] || ! [ -s "$origin_ca" ]; then
    echo "qvservice: --origin-ca names the CA file that the origin's certificate comes from" >&2
    exit 2
  fi
  origin_ca=$(cd "$(dirname "$origin_ca")" && pwd)/$(basename "$origin_ca")
  if [[ $origin_ca =~ [[:space:]\;\'\"{}] ]]; then
    echo "qvservice: the path of --origin-ca holds a character nginx would misread" >&2
    exit 2
  fi
  refuse_if_running
  mkdir -p "$dir/logs" "$dir/temp" "$dir/cache"
  if [ -n "$key_file" ]; then
    (umask 077 && cat < "$key_file" > "$dir/access-key")
  elif ! [ -s "$dir/access-key" ]; then
    echo "qvservice: the edge needs the origin's access key: --access-key-file FILE" >&2
    exit 2
  fi
  make_tls
  write_access_key_check
  run_nginx "$here/qvlauncher-edge-nginx.conf.in" "$port" "caching $origin" \
    "ORIGIN=$origin" "ORIGIN_CA=$origin_ca" "ORIGIN_NAME=$origin_name"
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
  start-edge) start_edge "$@" ;;
  stop | stop-edge) stop ;;
  *) usage ;;
esac
