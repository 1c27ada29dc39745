#!/usr/bin/env bash
# A throwaway PostgreSQL 15 cluster for tests and development.
#
#   scripts/pg.sh start DIR PORT   creates the cluster in DIR on first use, starts it and
#                                  prints its libpq conninfo (superuser "postgres")
#   scripts/pg.sh stop DIR         stops it; DIR stays (remove it to start afresh)
#
# The server listens on a Unix socket in DIR only, never on the network. The superuser
# "postgres" logs on without a password over that socket; every other role needs its
# password (scram-sha-256), so wrong passwords can be tested. Durability is off: the data
# are for one test run. As root the cluster belongs to the postgres system user, so DIR must
# be reachable by it (a folder under /tmp is).
set -euo pipefail

bin=${VEXAL_PG_BIN:-/usr/lib/postgresql/15/bin}

die() { echo "pg.sh: $*" >&2; exit 1; }

usage() { die "usage: pg.sh start DIR PORT | pg.sh stop DIR"; }

# Runs a server program as the cluster's owner.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

[ $# -ge 2 ] || usage
cmd=$1
dir=$2
[ -x "$bin/pg_ctl" ] || die "no PostgreSQL 15 server in $bin (install postgresql-15: scripts/deps.sh)"
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
data=$dir/data

case $cmd in
start)
  [ $# -eq 3 ] || usage
  port=$3
  [[ $port =~ ^[0-9]+$ ]] && [ "$port" -ge 1024 ] && [ "$port" -le 65535 ] || die "port must be 1024-65535: $port"
  # The socket's path must fit a sockaddr_un (107 bytes).
  [ ${#dir} -le 90 ] || die "folder path too long for a socket (at most 90 characters): $dir"
  if [ "$(id -u)" -eq 0 ]; then
    id postgres >/dev/null 2>&1 || die "no postgres system user (install postgresql-15)"
    chown postgres: "$dir"
    runuser -u postgres -- test -w "$dir" || die "$dir is not reachable by the postgres user (use a folder under /tmp)"
  fi
  if [ ! -f "$data/PG_VERSION" ]; then
    as_owner "$bin/initdb" -D "$data" -U postgres -E UTF8 --locale=C.UTF-8 \
      --auth-local=trust --auth-host=scram-sha-256 >"$dir/initdb.log" 2>&1 ||
      { cat "$dir/initdb.log" >&2; die "initdb failed"; }
    # Only the superuser logs on without a password; everybody else proves theirs.
    cat >"$data/pg_hba.conf" <<'EOF'
local all postgres trust
local all all scram-sha-256
EOF
    cat >>"$data/postgresql.conf" <<EOF
listen_addresses = ''
unix_socket_directories = '$dir'
unix_socket_permissions = 0777
password_encryption = scram-sha-256
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 100
timezone = 'UTC'
log_min_messages = warning
EOF
  fi
  if ! as_owner "$bin/pg_ctl" -D "$data" status >/dev/null 2>&1; then
    as_owner "$bin/pg_ctl" -D "$data" -w -t 60 -l "$dir/server.log" -o "-p $port" start >/dev/null ||
      { tail -n 20 "$dir/server.log" >&2; die "the server did not start (port $port in use?)"; }
  fi
  echo "host=$dir port=$port user=postgres dbname=postgres"
  ;;
stop)
  [ $# -eq 2 ] || usage
  [ -f "$data/PG_VERSION" ] || die "no cluster in $dir"
  if as_owner "$bin/pg_ctl" -D "$data" status >/dev/null 2>&1; then
    as_owner "$bin/pg_ctl" -D "$data" -w -t 60 -m fast stop >/dev/null
  fi
  ;;
*)
  usage
  ;;
esac
