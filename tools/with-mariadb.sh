#!/usr/bin/env bash
# Runs a command beside a throwaway MariaDB server: a temporary data directory, loopback only,
# a free port, an account for the tests. The server is stopped and its data removed when the
# command ends, also when it fails. The command sees ORVEL_TEST_MYSQL_{HOST,PORT,USER,PASSWORD}.
set -euo pipefail

if [[ $# -eq 0 ]]; then
  echo "usage: $0 command [args...]" >&2
  exit 2
fi

find_bin() {
  for name in "$@"; do
    for dir in /usr/sbin /usr/bin /usr/local/sbin /usr/local/bin; do
      if [[ -x "$dir/$name" ]]; then echo "$dir/$name"; return 0; fi
    done
  done
  return 1
}
mariadbd=$(find_bin mariadbd mysqld) || { echo "mariadbd not found: run make deps" >&2; exit 1; }
install_db=$(find_bin mariadb-install-db mysql_install_db) || { echo "mariadb-install-db not found" >&2; exit 1; }
client=$(find_bin mariadb mysql) || { echo "mariadb client not found" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/orvel-mariadb-XXXXXX")
pid=""
cleanup() {
  if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()' 2>/dev/null || echo $((20000 + RANDOM % 30000)))
user_opt=()
if [[ $(id -u) -eq 0 ]]; then user_opt=(--user=root); fi

"$install_db" --no-defaults --datadir="$work/data" --auth-root-authentication-method=normal \
  --skip-test-db "${user_opt[@]}" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; exit 1; }

"$mariadbd" --no-defaults --datadir="$work/data" --socket="$work/mysql.sock" \
  --port="$port" --bind-address=127.0.0.1 --pid-file="$work/mysqld.pid" \
  --log-error="$work/error.log" --innodb-buffer-pool-size=256M --innodb-log-file-size=16M \
  --innodb-flush-log-at-trx-commit=2 --skip-name-resolve "${user_opt[@]}" &
pid=$!

for _ in $(seq 1 300); do
  if "$client" --no-defaults --socket="$work/mysql.sock" -uroot -e 'SELECT 1' >/dev/null 2>&1; then break; fi
  if ! kill -0 "$pid" 2>/dev/null; then cat "$work/error.log" >&2; exit 1; fi
  sleep 0.1
done

password="orvel-test-$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"
"$client" --no-defaults --socket="$work/mysql.sock" -uroot <<SQL
CREATE USER 'orvel_test'@'127.0.0.1' IDENTIFIED BY '$password';
CREATE USER 'orvel_test'@'localhost' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON \`orvel\\_test%\`.* TO 'orvel_test'@'127.0.0.1';
GRANT ALL PRIVILEGES ON \`orvel\\_test%\`.* TO 'orvel_test'@'localhost';
SQL

export ORVEL_TEST_MYSQL_HOST=127.0.0.1
export ORVEL_TEST_MYSQL_PORT=$port
export ORVEL_TEST_MYSQL_USER=orvel_test
export ORVEL_TEST_MYSQL_PASSWORD=$password
echo "MariaDB for tests on 127.0.0.1:$port"
set +e
"$@"
status=$?
exit $status
